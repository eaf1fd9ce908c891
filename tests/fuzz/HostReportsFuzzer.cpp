// A provider's LINEDEVSTATUS, LINEADDRESSSTATUS, LINECALLINFO and LINECALLSTATUS answers of any bytes, sizes and
// offsets: the command-line host's descriptions read nothing outside the answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/tapi-host/TapiReports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tapi::StructAnswer answer;
    answer.bytes.assign(data, data + size);
    std::size_t printed = 0;
    for (const std::string& line : hostcli::DescribeLineStatus(answer)) printed += line.size();
    for (const std::string& line : hostcli::DescribeAddressStatus(answer)) {
        printed += line.size();
    }
    for (const std::string& line : hostcli::DescribeCallInfo(answer)) printed += line.size();
    for (const std::string& line : hostcli::DescribeCallStatus(answer)) printed += line.size();
    volatile std::size_t sink = printed;
    (void)sink;
    return 0;
}
