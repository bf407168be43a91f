#pragma once
// The out-of-range argument failure of the framework's collections and builders: the
// argument's name and a message key ("ArgumentOutOfRange_IndexLength" ...).

#include <stdexcept>
#include <string>

namespace Qvn {

class ArgumentOutOfRangeException : public std::out_of_range {
public:
    ArgumentOutOfRangeException(std::string paramName, std::string key)
        : std::out_of_range(key + " (parameter '" + paramName + "')"),
          m_ParamName(std::move(paramName)),
          m_Key(std::move(key)) {}

    const std::string& ParamName() const { return m_ParamName; }
    const std::string& Key() const { return m_Key; }

private:
    std::string m_ParamName;
    std::string m_Key;
};

}  // namespace Qvn
