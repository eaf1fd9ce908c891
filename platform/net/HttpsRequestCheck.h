// Private to platform/net: what every system's HTTPS request checks before it sends anything.
#pragma once

#include "platform/net/HttpsClient.h"

namespace platform::net::detail {

// False when the method, target, User-Agent or a header holds a line break or NUL, or a header
// name is empty or holds a colon: such a request is never sent (kInvalidRequest).
bool IsSafeHttpsRequest(const HttpsRequest& request);

}  // namespace platform::net::detail
