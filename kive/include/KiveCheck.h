// KiveCheck: check reports. A check states a condition the code relies on;
// when it does not hold, the condition's text and a source name are reported
// (a debug log line by default). A report never changes an outcome: the code
// that checks goes on to refuse the input in its own way.
#pragma once

namespace kive {

using Check_Report_Handler = void (*)(const char* condition, const char* source);

// Installs the function that receives failed checks; null restores the
// default (one line on standard error). Returns the previous handler.
Check_Report_Handler set_check_report_handler(Check_Report_Handler handler);

// Reports a failed check to the installed handler.
void report_check(const char* condition, const char* source);

// Evaluates a condition; reports it when false. Returns the condition's value.
inline bool check(bool ok, const char* condition, const char* source)
{
    if (!ok)
        report_check(condition, source);
    return ok;
}

} // namespace kive

// KIVE_CHECK(cond, "Source") reports the condition exactly as written in the
// source, so write it without spaces where the text matters.
#define KIVE_CHECK(cond, source) (::kive::check(static_cast<bool>(cond), #cond, source))
