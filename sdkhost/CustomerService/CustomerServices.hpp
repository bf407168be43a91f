#pragma once
// The one customer service of the client, made on first use.

#include <memory>

#include "sdkhost/CustomerService/ICustomerService.hpp"

namespace Qvn {

class CustomerServices {
public:
    static ICustomerService& Instance();
    // A new process: the next Instance() makes a fresh service (for tests).
    static void ResetForTests();
};

}  // namespace Qvn
