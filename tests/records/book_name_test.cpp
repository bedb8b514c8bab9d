// Which names are server books, and how a name is shown: never with its password.
#include "records/book_name.h"

#include <gtest/gtest.h>

namespace {

TEST(BookName, ServerBooksAreToldByTheirPrefix)
{
    EXPECT_TRUE(isServerBookName(QStringLiteral("postgresql://host/db")));
    EXPECT_TRUE(isServerBookName(QStringLiteral("postgres:///db")));
    EXPECT_TRUE(isServerBookName(QStringLiteral("PostgreSQL://host/db")));
    EXPECT_FALSE(isServerBookName(QStringLiteral("Addresses.mdb")));
    EXPECT_FALSE(isServerBookName(QStringLiteral("./postgresql://host/db")));
    EXPECT_FALSE(isServerBookName(QStringLiteral("postgresql:/host")));
}

// Apart from the password, the text must come back exactly as given. In ann:p@ss@db the user part
// runs to the last @, so all of p@ss becomes five asterisks. An empty password gets the same five,
// so the mask tells nothing of its length. In db:5432 no @ follows, so the colon marks a port.
TEST(BookName, ThePasswordIsMaskedWhereverTheUriCarriesIt)
{
    const struct {
        const char *name;
        const char *given;
        const char *shown;
    } cases[] = {
        {"path unchanged", "/home/ann/pass:word@x.mdb", "/home/ann/pass:word@x.mdb"},
        {"no password", "postgresql://ann@db:5433/office", "postgresql://ann@db:5433/office"},
        {"user part", "postgresql://ann:s3cret@db/office", "postgresql://ann:*****@db/office"},
        {"user part, no path", "postgres://ann:s3cret@db", "postgres://ann:*****@db"},
        {"an @ in the password", "postgresql://ann:p@ss@db/office", "postgresql://ann:*****@db/office"},
        {"empty password", "postgresql://ann:@db/office", "postgresql://ann:*****@db/office"},
        {"parameter", "postgresql:///office?host=/run/pg&password=s3cret&sslmode=require",
         "postgresql:///office?host=/run/pg&password=*****&sslmode=require"},
        {"both, and a fragment", "postgresql://ann:one@db/office?PASSWORD=two#x",
         "postgresql://ann:*****@db/office?PASSWORD=*****#x"},
        {"port without a user", "postgresql://db:5432/office", "postgresql://db:5432/office"},
        {"several hosts", "postgresql://ann:s3cret@a:5432,b:5433/office",
         "postgresql://ann:*****@a:5432,b:5433/office"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownBookName(QString::fromUtf8(c.given)), QString::fromUtf8(c.shown));
    }
}

} // namespace
