#include "sdkhost/CustomerService/CustomerServices.hpp"

#include "sdkhost/CustomerService/AICustomerService.hpp"

namespace Qvn {

namespace {
std::unique_ptr<ICustomerService> m_Instance;
}

ICustomerService& CustomerServices::Instance() {
    if (!m_Instance) m_Instance = std::make_unique<AICustomerService>();
    return *m_Instance;
}

void CustomerServices::ResetForTests() { m_Instance.reset(); }

}  // namespace Qvn
