#pragma once
// The payment configuration that payments set at their initialisation. The SDK core only
// keeps the reference (GlobalUtil::sPayConfig); the payment service fills in the rest.

namespace Zel {

class PayConfig {
public:
    virtual ~PayConfig() = default;
};

}  // namespace Zel
