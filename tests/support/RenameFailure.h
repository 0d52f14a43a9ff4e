#pragma once

#include <string>

namespace kel_test
{
/**
    While alive, every rename() onto the given path fails with the given error, without the C
    library's rename being called; other renames go through. One at a time.
*/
class RenameFailure
{
public:
    RenameFailure(const std::string& target, int error);
    ~RenameFailure();
    RenameFailure(const RenameFailure&) = delete;
    RenameFailure& operator=(const RenameFailure&) = delete;

    /** The renames refused so far. */
    long Refused() const;
};
} // namespace kel_test
