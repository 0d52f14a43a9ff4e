#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

// xmllint as the oracle of the XML documents we write.
namespace kel_test
{
/** True when `xmllint --noout` accepts the file. */
inline bool XmllintAccepts(const std::string& path)
{
    int status = -1;
    RunProgram({"xmllint", "--noout", path}, &status);
    return status == 0;
}

/** What `xmllint --xpath` prints for the expression, without the line feed it adds; a test
    failure when xmllint fails. */
inline std::string XPath(const std::string& path, const std::string& expression)
{
    int status = -1;
    std::string result = RunProgram({"xmllint", "--xpath", expression, path}, &status);
    if (status != 0)
        ADD_FAILURE() << "xmllint --xpath " << expression << " " << path << ": exit status " << status;
    if (!result.empty() && result.back() == '\n')
        result.pop_back();
    return result;
}
} // namespace kel_test
