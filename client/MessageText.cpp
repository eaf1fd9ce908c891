/*
 * Builds a size-capped text form of a protobuf message. CopyBounded walks the set fields by
 * reflection, CopyValue copies each value while charging a shared Budget, and CopyUnknown does the
 * same for unknown fields. BoundedTextForm then prints the trimmed copy with DebugString. A single
 * Budget is passed through the whole recursion, so nested messages and unknown groups draw from
 * one allowance, and its cut flag records whether anything was shortened or dropped.
 */
#include "client/MessageText.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

namespace korvex {
namespace {

using google::protobuf::FieldDescriptor;
using ProtoMessage = google::protobuf::Message;  // korvex has a Message of its own
using google::protobuf::Reflection;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

// What a scalar or a nested message's header is counted as.
constexpr std::size_t kFieldCost = 8;

// The bytes of values still to be taken; `cut` once anything was left out or shortened.
struct Budget {
    // Never wraps below zero, because Spend and Take both clamp to it.
    std::size_t left;
    bool cut = false;

    // Sets cut only when asked with nothing left, that is, when a value is still waiting. A budget
    // used up exactly by the last value is not counted as cut.
    bool Exhausted() {
        if (left == 0) cut = true;
        return left == 0;
    }
    // Clamped: with left 5, Spend(8) leaves 0, not a wrapped huge number.
    void Spend(std::size_t bytes) { left -= std::min(left, bytes); }
    // The start of `value` that still fits.
    std::string Take(std::string_view value) {
        // With left 4 and value "abcdefgh", this keeps "abcd", sets cut and leaves 0.
        const std::size_t kept = std::min(value.size(), left);
        if (kept < value.size()) cut = true;
        left -= kept;
        return std::string(value.substr(0, kept));
    }
};

void CopyUnknown(const UnknownFieldSet& from, UnknownFieldSet& to, Budget& budget) {
    // The check runs before each unknown field; group contents recurse on the same budget.
    for (int i = 0; i < from.field_count() && !budget.Exhausted(); ++i) {
        const UnknownField& field = from.field(i);
        switch (field.type()) {
            // Length-delimited values keep their start, the same way strings do.
            case UnknownField::TYPE_LENGTH_DELIMITED:
                to.AddLengthDelimited(field.number(), budget.Take(field.length_delimited()));
                break;
            case UnknownField::TYPE_GROUP:
                // A group costs one header before its contents are charged one by one.
                budget.Spend(kFieldCost);
                CopyUnknown(field.group(), *to.AddGroup(field.number()), budget);
                break;
            default:
                budget.Spend(kFieldCost);
                // Varint and fixed values are copied whole at a flat cost.
                to.AddField(field);
                break;
        }
    }
}

// Declared ahead because CopyValue and CopyBounded call each other for nested messages.
void CopyBounded(const ProtoMessage& from, ProtoMessage& to, Budget& budget);

// One value of `field` (element `index` when repeated) from `from` into `to`.
void CopyValue(const ProtoMessage& from, ProtoMessage& to, const FieldDescriptor* field, int index,
               Budget& budget) {
    const Reflection& in = *from.GetReflection();
    const Reflection& out = *to.GetReflection();
    const bool repeated = field->is_repeated();
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
        // The getters may return a reference into scratch instead of the field's own storage, so
        // scratch must outlive every use of value.
        std::string scratch;
        const std::string& value = repeated
                                       ? in.GetRepeatedStringReference(from, field, index, &scratch)
                                       : in.GetStringReference(from, field, &scratch);
        // A string costs the bytes it keeps, not kFieldCost.
        std::string kept = budget.Take(value);
        repeated ? out.AddString(&to, field, std::move(kept))
                 : out.SetString(&to, field, std::move(kept));
        return;
    }
    // Messages and scalars are charged before copying, so a nested message's header counts even
    // when all its fields are cut.
    budget.Spend(kFieldCost);
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        const ProtoMessage& value =
            repeated ? in.GetRepeatedMessage(from, field, index) : in.GetMessage(from, field);
        // For a repeated field a new element is appended; for a singular one the submessage is
        // made in `to`.
        CopyBounded(value, repeated ? *out.AddMessage(&to, field) : *out.MutableMessage(&to, field),
                    budget);
        return;
    }
    // Scalars: copied by protobuf's own accessors, one per type.
#define VX_COPY_SCALAR(CPPTYPE, Name)                                                  \
    case FieldDescriptor::CPPTYPE:                                                     \
        repeated ? out.Add##Name(&to, field, in.GetRepeated##Name(from, field, index)) \
                 : out.Set##Name(&to, field, in.Get##Name(from, field));               \
        return;
    switch (field->cpp_type()) {
        VX_COPY_SCALAR(CPPTYPE_INT32, Int32)
        VX_COPY_SCALAR(CPPTYPE_INT64, Int64)
        VX_COPY_SCALAR(CPPTYPE_UINT32, UInt32)
        VX_COPY_SCALAR(CPPTYPE_UINT64, UInt64)
        VX_COPY_SCALAR(CPPTYPE_DOUBLE, Double)
        VX_COPY_SCALAR(CPPTYPE_FLOAT, Float)
        VX_COPY_SCALAR(CPPTYPE_BOOL, Bool)
        VX_COPY_SCALAR(CPPTYPE_ENUM, EnumValue)
        default:
            return;
    }
#undef VX_COPY_SCALAR
}

void CopyBounded(const ProtoMessage& from, ProtoMessage& to, Budget& budget) {
    const Reflection& in = *from.GetReflection();
    std::vector<const FieldDescriptor*> fields;
    // ListFields gives only the fields that are set, ordered by field number, so fields are kept
    // or dropped in that order.
    in.ListFields(from, &fields);
    for (const FieldDescriptor* field : fields) {
        if (!field->is_repeated()) {
            // For example, with maxBytes 10 and a first string of 12 bytes, 10 bytes are kept and
            // the next check finds 0 and stops.
            if (budget.Exhausted()) return;
            CopyValue(from, to, field, 0, budget);
            continue;
        }
        const int count = in.FieldSize(from, field);
        for (int index = 0; index < count; ++index) {
            // Checked per element, so a repeated field may keep only its first elements.
            if (budget.Exhausted()) return;
            CopyValue(from, to, field, index, budget);
        }
    }
    // Unknown fields come after the known ones and get whatever budget remains; an early return
    // above skips them.
    CopyUnknown(in.GetUnknownFields(from), *to.GetReflection()->MutableUnknownFields(&to), budget);
}

}  // namespace

std::string BoundedTextForm(const ProtoMessage& message, std::size_t maxBytes) {
    // New() makes an empty message of the same type, owned here.
    const std::unique_ptr<ProtoMessage> copy(message.New());
    Budget budget{maxBytes};
    CopyBounded(message, *copy, budget);
    std::string text = copy->DebugString();
    // The marker goes after the whole text, not at the place where the cut happened.
    if (budget.cut) text += "...";
    return text;
}

}  // namespace korvex
