// TAPI's self-sized structures, as the host's queries fetched them, described in a few lines.
#pragma once

#include <string>
#include <vector>

#include "tapi/host/TapiHostAddress.h"

namespace hostcli {

// One line each: "flags CONNECTED|INSERVICE, opens 1, ...". Texts are read only within the
// answer's bytes.
std::vector<std::string> DescribeLineStatus(const tapi::StructAnswer& status);
std::vector<std::string> DescribeAddressStatus(const tapi::StructAnswer& status);
std::vector<std::string> DescribeCallInfo(const tapi::StructAnswer& info);
std::vector<std::string> DescribeCallStatus(const tapi::StructAnswer& status);

}  // namespace hostcli
