#pragma once

#include "json.h"

#include <QStringList>

// Structural checks of a configuration document and the comparisons that
// prove a change of member order changed nothing else. Pure functions: no
// state, no log, arguments untouched. Every walk uses an explicit stack, so
// a hostile document cannot exhaust the call stack.
namespace ConfigValidator {

// The faults of a configuration as short codes, in a fixed order: the codes
// of the two passes over `outbounds` (in outbounds order), then the cycle
// codes, then the dangling references outside `outbounds`. Empty when no
// fault was found. A group member that is not text is a ClientError (Type).
QStringList validateConfig(const Json &config);

// Whether two JSON values are written the same way in compact form: same
// structure, members in the same order, identical texts, numbers of the same
// kind and value (1 and 1.0 differ).
bool sameCompactText(const Json &a, const Json &b);

// Whether the `outbounds` arrays agree: same tags at the same positions,
// same members, every value the same but a urltest group's member list,
// which may be in another order (as a multiset). Type errors (ClientError)
// for elements that are not objects or urltest members that are not texts.
bool outboundsEquivalent(const Json &a, const Json &b);
// The same for one element of each array.
bool outboundEquivalent(const Json &a, const Json &b);

// Whether the documents agree on every top-level member other than
// `outbounds`, member order included.
bool configMapsEquivalent(const Json &a, const Json &b);

// A deep copy that shares nothing with `source`, made without recursion.
Json deepCopy(const Json &source);

} // namespace ConfigValidator
