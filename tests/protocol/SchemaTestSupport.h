#pragma once

// Descriptor look-ups shared by the schema tests.

#include <google/protobuf/descriptor.h>

#include <string>

namespace korvex::test {

inline const google::protobuf::DescriptorPool& GeneratedPool() {
    return *google::protobuf::DescriptorPool::generated_pool();
}

// The type as the schema tables write it: the scalar name, or the full name of a message or
// enum type.
inline std::string TypeName(const google::protobuf::FieldDescriptor& field) {
    if (field.message_type() != nullptr) {
        return field.message_type()->full_name();
    }
    if (field.enum_type() != nullptr) {
        return field.enum_type()->full_name();
    }
    return field.type_name();
}

}  // namespace korvex::test
