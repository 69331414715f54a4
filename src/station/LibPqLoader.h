#pragma once
#include <string>

// libpq is loaded when a program first reaches for a server, not at every start: it brings TLS, Kerberos
// and LDAP with it, which would cost each start of whorlix-cli and the windows several milliseconds. The
// libpq functions the station calls are defined in LibPqLoader.cpp and hand each call to the library.

// Empty when libpq is loaded (or loads now); otherwise why it cannot be.
std::string LibPqLoadFailure();
