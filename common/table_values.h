#pragma once
// Field values between the table layer and the in-memory servers: texts,
// numbers, logicals and dates carry over; nil and an empty table value meet.
#include "common/usual.h"
#include "platform/table/dbf_table.h"

namespace zeva {

Usual usual_from_field(const FieldValue& v);
FieldValue field_from_usual(const Usual& u);

} // namespace zeva
