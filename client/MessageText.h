// The text form of a protocol message for a log entry, made without ever holding more of it than
// a log entry can show.
#pragma once

#include <cstddef>
#include <string>

namespace google::protobuf {
class Message;
}

namespace korvex {

// protobuf's text form (DebugString) of a copy of `message` that keeps its fields, known and
// unknown, in order until about `maxBytes` bytes of their values are taken: a longer text or
// bytes value keeps its start, and later fields are left out. A text so cut ends in "...". A
// message of megabytes thus costs a copy of `maxBytes`, never a text form of its whole size.
std::string BoundedTextForm(const google::protobuf::Message& message, std::size_t maxBytes);

}  // namespace korvex
