/*
 * The extern "C" functions below bear libpq's own names and signatures, so the program's calls to
 * them reach these bodies. Each body passes its call on to the library loaded at run time on first
 * use. When the library cannot be opened, or lacks one of the listed functions, every pointer
 * stays null. Each call then gives a failure answer of its own, while LibPqLoadFailure tells why.
 */
#include "station/LibPqLoader.h"

#include <dlfcn.h>
#include <libpq-fe.h>

#include <mutex>

namespace {

constexpr char LIBPQ_NAME[] = "libpq.so.5";

struct LibPq {
    // Each pointer takes its type from the declaration in libpq-fe.h, so the cast in Resolve
    // yields exactly the signature the wrappers forward to.
    decltype(&::PQconnectdbParams) connectdbParams = nullptr;
    decltype(&::PQconninfoParse) conninfoParse = nullptr;
    decltype(&::PQconninfoFree) conninfoFree = nullptr;
    decltype(&::PQsetNoticeProcessor) setNoticeProcessor = nullptr;
    decltype(&::PQstatus) status = nullptr;
    decltype(&::PQreset) reset = nullptr;
    decltype(&::PQfinish) finish = nullptr;
    decltype(&::PQconsumeInput) consumeInput = nullptr;
    decltype(&::PQerrorMessage) errorMessage = nullptr;
    decltype(&::PQexecParams) execParams = nullptr;
    decltype(&::PQresultStatus) resultStatus = nullptr;
    decltype(&::PQresultErrorField) resultErrorField = nullptr;
    decltype(&::PQntuples) ntuples = nullptr;
    decltype(&::PQgetvalue) getvalue = nullptr;
    decltype(&::PQgetlength) getlength = nullptr;
    decltype(&::PQgetisnull) getisnull = nullptr;
    decltype(&::PQcmdStatus) cmdStatus = nullptr;
    decltype(&::PQclear) clear = nullptr;
    // Empty when the library loaded with all its functions.
    std::string failure;
};

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
    // dlsym is asked of the library's own handle, so it finds libpq's functions and not the
    // wrappers of the same names defined below.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool ResolveAll(void* library, LibPq& pq) {
    // The && chain stops at the first name not found, leaving later pointers unresolved.
    return Resolve(library, "PQconnectdbParams", pq.connectdbParams) &&
           Resolve(library, "PQconninfoParse", pq.conninfoParse) &&
           Resolve(library, "PQconninfoFree", pq.conninfoFree) &&
           Resolve(library, "PQsetNoticeProcessor", pq.setNoticeProcessor) &&
           Resolve(library, "PQstatus", pq.status) && Resolve(library, "PQreset", pq.reset) &&
           Resolve(library, "PQfinish", pq.finish) && Resolve(library, "PQconsumeInput", pq.consumeInput) &&
           Resolve(library, "PQerrorMessage", pq.errorMessage) &&
           Resolve(library, "PQexecParams", pq.execParams) &&
           Resolve(library, "PQresultStatus", pq.resultStatus) &&
           Resolve(library, "PQresultErrorField", pq.resultErrorField) &&
           Resolve(library, "PQntuples", pq.ntuples) && Resolve(library, "PQgetvalue", pq.getvalue) &&
           Resolve(library, "PQgetlength", pq.getlength) && Resolve(library, "PQgetisnull", pq.getisnull) &&
           Resolve(library, "PQcmdStatus", pq.cmdStatus) && Resolve(library, "PQclear", pq.clear);
}

// The library, loaded once for the whole program; its functions stay null when it cannot be.
const LibPq& Lib() {
    static LibPq pq;
    static std::once_flag once;
    // call_once makes the load run once even when threads call in together. The handle is never
    // closed, so the resolved pointers stay valid for the program's life.
    std::call_once(once, [] {
        // RTLD_NOW binds the library's own symbols at once, so a broken install fails here rather
        // than at a later call.
        void* library = dlopen(LIBPQ_NAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            pq.failure = std::string(LIBPQ_NAME) + " cannot be loaded: " + (why != nullptr ? why : "");
        } else if (!ResolveAll(library, pq)) {
            // Resolution is all or nothing: pointers found before the missing one are cleared, so
            // no wrapper uses half a library.
            pq = LibPq{};
            pq.failure = std::string(LIBPQ_NAME) + " lacks a function the station needs";
        }
    });
    return pq;
}

}  // namespace

std::string LibPqLoadFailure() {
    return Lib().failure;
}

// Without the library no connection is made, and the calls on what only a connection gives are not made
// either; those that may be given null answer as libpq does.
extern "C" {

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname) {
    return Lib().connectdbParams ? Lib().connectdbParams(keywords, values, expand_dbname) : nullptr;
}
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
    // Cleared first so the caller never reads an unset message when the library is absent.
    if (errmsg != nullptr) {
        *errmsg = nullptr;
    }
    return Lib().conninfoParse ? Lib().conninfoParse(conninfo, errmsg) : nullptr;
}
void PQconninfoFree(PQconninfoOption* options) {
    if (Lib().conninfoFree && options != nullptr) {
        Lib().conninfoFree(options);
    }
}
PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) {
    return Lib().setNoticeProcessor ? Lib().setNoticeProcessor(conn, proc, arg) : nullptr;
}
ConnStatusType PQstatus(const PGconn* conn) {
    // With no library every connection reads as bad, so callers take their failure path.
    return Lib().status ? Lib().status(conn) : CONNECTION_BAD;
}
void PQreset(PGconn* conn) {
    if (Lib().reset) {
        Lib().reset(conn);
    }
}
void PQfinish(PGconn* conn) {
    if (Lib().finish) {
        Lib().finish(conn);
    }
}
int PQconsumeInput(PGconn* conn) {
    return Lib().consumeInput ? Lib().consumeInput(conn) : 0;
}
char* PQerrorMessage(const PGconn* conn) {
    // A writable static empty string, since the signature returns char*; as with libpq's own
    // message, callers do not free it.
    static char none[] = "";
    return Lib().errorMessage ? Lib().errorMessage(conn) : none;
}
PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                       int resultFormat) {
    return Lib().execParams ? Lib().execParams(conn, command, nParams, paramTypes, paramValues, paramLengths,
                                               paramFormats, resultFormat)
                            : nullptr;
}
ExecStatusType PQresultStatus(const PGresult* res) {
    // Without the library a result reads as a fatal error, which agrees with the null that
    // PQexecParams gave.
    return Lib().resultStatus ? Lib().resultStatus(res) : PGRES_FATAL_ERROR;
}
char* PQresultErrorField(const PGresult* res, int fieldcode) {
    return Lib().resultErrorField ? Lib().resultErrorField(res, fieldcode) : nullptr;
}
int PQntuples(const PGresult* res) {
    return Lib().ntuples ? Lib().ntuples(res) : 0;
}
char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
    return Lib().getvalue ? Lib().getvalue(res, tup_num, field_num) : nullptr;
}
int PQgetlength(const PGresult* res, int tup_num, int field_num) {
    return Lib().getlength ? Lib().getlength(res, tup_num, field_num) : 0;
}
int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
    // With no library every field reads as null, so callers do not take getvalue's null for a
    // value.
    return Lib().getisnull ? Lib().getisnull(res, tup_num, field_num) : 1;
}
char* PQcmdStatus(PGresult* res) {
    return Lib().cmdStatus ? Lib().cmdStatus(res) : nullptr;
}
void PQclear(PGresult* res) {
    if (Lib().clear) {
        Lib().clear(res);
    }
}

}  // extern "C"
