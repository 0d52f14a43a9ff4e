#pragma once

namespace kel
{
/** The citation texts behind ReferencePublications, kept apart as data. */
namespace ReferencePublicationsTable
{
constexpr int numCitations = 70;

/** The NUL-terminated UTF-8 citation at the index; null outside 0 to numCitations - 1. */
const char* Citation(int index) noexcept;
} // namespace ReferencePublicationsTable
} // namespace kel
