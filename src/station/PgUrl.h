#pragma once
#include <string>

// postgresql:// URLs (and postgres://, which libpq takes alike) as the station names its records server.
// The password such a URL may hold, after the user name or as a password= parameter, is a secret: what the
// station shows of the URL comes from PgUrlWithoutPassword.

// Whether the text is a URL of either scheme (the rest of it is libpq's to judge).
bool IsPgUrl(const std::string& url);

// The URL with neither form of the password: "postgresql://op:secret@db/records?password=x&sslmode=require"
// becomes "postgresql://op@db/records?sslmode=require". The user info ends at the first '@' or '/', as
// libpq reads it; a parameter's name counts as "password" percent-decoded too. Empty for a text that is
// no such URL.
std::string PgUrlWithoutPassword(const std::string& url);
