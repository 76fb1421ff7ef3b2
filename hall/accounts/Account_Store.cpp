/*
 * Chooses the back end for a store location: a PostgreSQL URL goes straight to the database, and
 * anything else is taken as a file path whose folders are made before SQLite opens it.
 */
#include "accounts/Account_Store.h"

#include "accounts/Store_Sqlite.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace hall {

namespace {

// The file's folder, made like mkdir -p (owner only: it holds password
// hashes).
bool make_folders(const std::string& file, std::string& error)
{
    // Starting at 1 skips a leading slash: for /a/b/c.db it makes /a, then /a/b, and the file name
    // itself is never made a folder.
    for (std::size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
        const std::string folder = file.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool is_postgres(const std::string& where)
{
    return where.compare(0, 13, "postgresql://") == 0 || where.compare(0, 11, "postgres://") == 0;
}

} // namespace

std::unique_ptr<Account_Store> open_postgres_store(const std::string& url, std::string& error);

std::unique_ptr<Account_Store> open_account_store(const std::string& where, std::string& error)
{
    if (is_postgres(where))
        return open_postgres_store(where, error);
    if (!make_folders(where, error))
        return nullptr;
    return Store_Sqlite::open(where, error);
}

} // namespace hall
