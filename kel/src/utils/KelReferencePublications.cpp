/*
 * Turns a bibliography value into its citation by using the value's number as an index into the
 * citation table, while compile-time checks tie the enumeration's length to the table's.
 */
#include "utils/KelReferencePublications.h"

#include "utils/KelReferencePublicationsTable.h"

namespace kel
{
static_assert(ReferencePublications::numPublications == ReferencePublicationsTable::numCitations,
              "one citation per value");
// Only the first value is numbered explicitly, so the last one being 69 proves that there are 70.
// A value added behind it has to be named here instead.
static_assert(static_cast<int>(ReferencePublications::Type::Zotter2010ModeMatching)
                  == ReferencePublications::numPublications - 1,
              "the last value names the last citation");

String ReferencePublications::Get(const Type& type)
{
    // The index is not checked here: Citation tests the range and answers null outside it, and
    // that pointer goes straight to String's constructor.
    return String(ReferencePublicationsTable::Citation(static_cast<int>(type)));
}
} // namespace kel
