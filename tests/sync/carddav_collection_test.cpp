// The HTTP collection's conditional writes against real servers: a new card never replaces one
// another client stored at the same href meanwhile, and a deletion never removes a card another
// client changed since it was last seen.
#include "sync/carddav_collection.h"
#include "tests/sync/sync_fixture.h"

#include <QSslCertificate>

namespace {

class CollectionWrites : public ::testing::TestWithParam<DavServerKind> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(f.startServer());
        DavClientSettings settings;
        if (f.server.needsPassword())
            settings.credentials = {QLatin1String(DavServer::kUser), QLatin1String(DavServer::kPassword)};
        if (GetParam() == DavServerKind::RadicaleTls)
            settings.caCertificates = QSslCertificate::fromPath(f.server.caFile());
        client = std::make_unique<DavClient>(settings);
        collection = std::make_unique<CardDavCollection>(*client, QUrl(f.server.collection()));
    }

    SyncFixture f{GetParam()};
    std::unique_ptr<DavClient> client;
    std::unique_ptr<CardDavCollection> collection;
};

TEST_P(CollectionWrites, ANewCardDoesNotReplaceOneStoredThereMeanwhile)
{
    const QByteArray theirs = phoneCard("tom-1", "Tom", "Theirs");
    ASSERT_EQ(f.putCard("tom.vcf", theirs), 201);
    const QString href = f.server.collectionPath() + "tom.vcf";
    const ServerCard before = f.serverCards().value(href);

    QString etag;
    EXPECT_EQ(collection->put(href, phoneCard("tom-2", "Tom", "Ours"), QString(), &etag),
              WriteOutcome::PreconditionFailed);
    const ServerCard after = f.serverCards().value(href);
    EXPECT_EQ(after.etag, before.etag);
    EXPECT_TRUE(after.card.contains("N:Theirs;Tom")) << after.card.toStdString();

    // Where nothing is stored, the same upload goes through.
    const QString fresh = f.server.collectionPath() + "una.vcf";
    ASSERT_EQ(collection->put(fresh, phoneCard("una-1", "Una", "Ours"), QString(), &etag), WriteOutcome::Done);
    EXPECT_TRUE(f.serverCards().value(fresh).card.contains("N:Ours;Una"));
}

TEST_P(CollectionWrites, ADeletionSparesACardChangedSinceItWasSeen)
{
    ASSERT_EQ(f.putCard("vic.vcf", phoneCard("vic-1", "Vic", "Seen")), 201);
    const QString href = f.server.collectionPath() + "vic.vcf";
    const ServerCard seen = f.serverCards().value(href);
    QByteArray changed = seen.card;
    changed.replace("N:Seen;Vic", "N:Changed;Vic");
    const int put = f.putCard(href, changed, seen.etag);
    ASSERT_TRUE(put == 201 || put == 204) << put;

    EXPECT_EQ(collection->remove(href, QString::fromUtf8(seen.etag)), WriteOutcome::PreconditionFailed);
    ASSERT_TRUE(f.serverCards().contains(href));
    EXPECT_TRUE(f.serverCards().value(href).card.contains("N:Changed;Vic"));
    EXPECT_EQ(collection->remove(href, QString::fromUtf8(f.serverCards().value(href).etag)), WriteOutcome::Done);
    EXPECT_FALSE(f.serverCards().contains(href));
}

INSTANTIATE_TEST_SUITE_P(Servers, CollectionWrites, everyServer(),
                         [](const auto &test) { return std::string(nameOf(test.param)); });

} // namespace
