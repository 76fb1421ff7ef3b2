#include "accounts/Account_Store.h"

namespace hall {

std::unique_ptr<Account_Store> open_postgres_store(const std::string&, std::string& error)
{
    error = "PostgreSQL is not supported yet";
    return nullptr;
}

} // namespace hall
