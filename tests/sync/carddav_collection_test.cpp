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

// Writes sent over several connections at once keep each one's own condition, and each answer
// comes back in the place of its write.
TEST_P(CollectionWrites, ABatchSentAtOnceKeepsEveryWritesCondition)
{
    ASSERT_EQ(f.putCard("tom.vcf", phoneCard("tom-1", "Tom", "Theirs")), 201);
    ASSERT_EQ(f.putCard("vic.vcf", phoneCard("vic-1", "Vic", "Seen")), 201);
    const QString path = f.server.collectionPath();
    const ServerCard seen = f.serverCards().value(path + "vic.vcf");
    QByteArray changed = seen.card;
    changed.replace("N:Seen;Vic", "N:Changed;Vic");
    const int put = f.putCard(path + "vic.vcf", changed, seen.etag);
    ASSERT_TRUE(put == 201 || put == 204) << put;

    std::vector<CollectionWrite> writes;
    std::vector<WriteOutcome> expected;
    for (int i = 0; i < 12; ++i) {
        const QString uid = QStringLiteral("new-%1").arg(i);
        writes.push_back({false, path + uid + ".vcf", phoneCard(uid, "New", uid), QString()});
        expected.push_back(WriteOutcome::Done);
        if (i == 3) {
            writes.push_back({false, path + "tom.vcf", phoneCard("tom-2", "Tom", "Ours"), QString()});
            expected.push_back(WriteOutcome::PreconditionFailed);
        }
        if (i == 6) {
            writes.push_back({true, path + "vic.vcf", {}, QString::fromUtf8(seen.etag)});
            expected.push_back(WriteOutcome::PreconditionFailed);
        }
        if (i == 9) {
            writes.push_back({false, path + "gone.vcf", phoneCard("gone-1", "Gone", "Ours"), QStringLiteral("\"x\"")});
            expected.push_back(WriteOutcome::Gone);
        }
    }
    const std::vector<WriteResult> results = collection->writeAll(writes);
    ASSERT_EQ(results.size(), writes.size());
    const auto cards = f.serverCards();
    for (std::size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(writes[i].href.toStdString());
        EXPECT_FALSE(results[i].failure);
        ASSERT_TRUE(results[i].answered);
        // A server may answer a PUT on a missing member with If-Match by 412 rather than 404.
        if (expected[i] == WriteOutcome::Gone) {
            EXPECT_NE(results[i].outcome, WriteOutcome::Done);
        } else {
            EXPECT_EQ(results[i].outcome, expected[i]);
        }
        if (expected[i] == WriteOutcome::Done) {
            ASSERT_TRUE(cards.contains(writes[i].href));
            const QString uid = writes[i].href.mid(path.size()).chopped(4);
            EXPECT_TRUE(cards.value(writes[i].href).card.contains(("N:" + uid + ";New").toUtf8()));
            if (!results[i].etag.isEmpty()) {
                EXPECT_EQ(results[i].etag, QString::fromUtf8(cards.value(writes[i].href).etag));
            }
        }
    }
    EXPECT_TRUE(cards.value(path + "tom.vcf").card.contains("N:Theirs;Tom"));
    EXPECT_TRUE(cards.value(path + "vic.vcf").card.contains("N:Changed;Vic"));
    EXPECT_FALSE(cards.contains(path + "gone.vcf"));
}

INSTANTIATE_TEST_SUITE_P(Servers, CollectionWrites, everyServer(),
                         [](const auto &test) { return std::string(nameOf(test.param)); });

} // namespace
