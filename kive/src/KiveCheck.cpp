// KiveCheck: check reports.
#include "KiveCheck.h"

#include <atomic>
#include <cstdio>

namespace kive {

namespace {

// Sends failed checks to a replaceable handler, by default one that prints to stderr. The handler
// is atomic, so it can be swapped while other threads report.
void default_handler(const char* condition, const char* source)
{
    std::fprintf(stderr, "check failed: %s (%s)\n", condition, source);
}

std::atomic<Check_Report_Handler> current_handler{&default_handler};

} // namespace

Check_Report_Handler set_check_report_handler(Check_Report_Handler handler)
{
    // Null restores the default; the previous handler is returned.
    return current_handler.exchange(handler ? handler : &default_handler);
}

void report_check(const char* condition, const char* source)
{
    current_handler.load()(condition ? condition : "", source ? source : "");
}

} // namespace kive
