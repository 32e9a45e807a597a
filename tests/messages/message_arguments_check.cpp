// Message arguments are checked when a call is compiled. As it stands this
// file holds right calls only and is part of test_messages; the test
// message_arguments_checked compiles it once more for each WRONG_CALL case
// below and expects the compiler to refuse every one of them.
#include <cstdint>

#include "messages/log.h"

void message_argument_calls(const char* name, unsigned count, std::uint64_t record)
{
    msg_report(kMsgWarn, Msg::UnknownElements, name, count, 0x12u, record, record);
    msg_info(Msg::ReportFile, name);
    msg_report(kMsgError, Msg::SameFile);
    msg_plain(Echo::RecSize, 80);
#if WRONG_CALL == 1
    msg_info(Msg::ReportFile);  // an argument missing
#elif WRONG_CALL == 2
    msg_info(Msg::ReportFile, 7);  // an integer for a string
#elif WRONG_CALL == 3
    msg_report(kMsgError, Msg::SameFile, name);  // an argument the text does not take
#elif WRONG_CALL == 4
    msg_info(Msg::ReportMemberHeaders, record);  // 64 bits for an int
#elif WRONG_CALL == 5
    msg_plain(Echo::RecSize, name);  // a string for a display text's number
#elif WRONG_CALL == 6
    const unsigned char* bytes = nullptr;
    msg_info(Msg::ReportFile, bytes);  // a pointer that is not a string
#elif WRONG_CALL == 7
    Msg known_at_run_time = count > 0 ? Msg::SameFile : Msg::NoMemberSelected;
    msg_report(kMsgError, known_at_run_time);  // use msg_report_bare for a code
#endif
}
