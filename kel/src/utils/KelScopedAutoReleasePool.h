#pragma once

namespace kel
{
/**
    Marks a scope that calls into the desktop frameworks. Nothing on this platform collects
    objects per scope, so the pool does nothing; callers keep it so that the scopes stay marked.
*/
class ScopedAutoReleasePool
{
public:
    ScopedAutoReleasePool() noexcept {}
    ~ScopedAutoReleasePool() {}
    ScopedAutoReleasePool(const ScopedAutoReleasePool&) = delete;
    ScopedAutoReleasePool& operator=(const ScopedAutoReleasePool&) = delete;
};
} // namespace kel
