#pragma once
// Marker attributes that the framework's types carry for the authoring tools. They only
// carry their data; the tools that read them are not part of the client.

namespace Qvn {

class CustomAttribute {
public:
    explicit CustomAttribute(int order) : Order(order) {}
    const int Order;
};

// Operations the tools run before and after processing assets, in order.
class PreProcessAssetsAttribute : public CustomAttribute {
public:
    using CustomAttribute::CustomAttribute;
};

class PostProcessAssetsAttribute : public CustomAttribute {
public:
    using CustomAttribute::CustomAttribute;
};

// A field shown without letting it be changed.
struct ReadOnlyAttribute {};

// A two-ended range within the limits.
struct MinMaxRangeAttribute {
    MinMaxRangeAttribute(float iMinLimit, float iMaxLimit)
        : MinValueLimit(iMinLimit), MaxValueLimit(iMaxLimit) {}
    float MinValue = 0;
    float MinValueLimit;
    float MaxValue = 0;
    float MaxValueLimit;
};

}  // namespace Qvn
