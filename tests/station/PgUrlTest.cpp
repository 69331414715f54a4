// What the station shows of its records server's URL: everything but the password, in either place a URL
// may hold one.
#include "station/PgUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(PgUrl, ShownWithoutThePassword) {
    const struct {
        std::string url;
        std::string shown;
    } cases[] = {
        {"postgresql://op:secret@db.line/records", "postgresql://op@db.line/records"},
        {"postgres://op:s%40cr%3At@db:5433/records?sslmode=require",
         "postgres://op@db:5433/records?sslmode=require"},
        {"postgresql://op@db/records?password=secret&connect_timeout=2",
         "postgresql://op@db/records?connect_timeout=2"},
        {"postgresql://db/records?sslmode=require&pass%77ord=secret&application_name=x",
         "postgresql://db/records?sslmode=require&application_name=x"},
        {"postgresql://op:pw@/records?host=%2Fvar%2Frun%2Fpostgresql&password=pw",
         "postgresql://op@/records?host=%2Fvar%2Frun%2Fpostgresql"},
        {"postgresql://op:pw@db1:5432,db2:5432/records", "postgresql://op@db1:5432,db2:5432/records"},
        // A '/' ends the user info before any '@', as libpq reads it.
        {"postgresql://db/records?user=a@b", "postgresql://db/records?user=a@b"},
        {"postgresql://op:@db", "postgresql://op@db"},
        {"postgresql://", "postgresql://"},
        {"host=db password=secret", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PgUrlWithoutPassword(c.url), c.shown) << c.url;
        EXPECT_EQ(IsPgUrl(c.url), !c.shown.empty()) << c.url;
    }
}

}  // namespace
