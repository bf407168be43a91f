#pragma once
// A radar (spider) chart of values between 0 and 1 on evenly spaced axes, drawn as a UI mesh.

#include <vector>

#include "engine/Math.hpp"
#include "engine/UI/Graphic.hpp"

enum class FillType { Fill = 0, Line = 1 };

class RadarChart : public Engine::MaskableGraphic {
public:
    FillType fillType = FillType::Fill;
    bool isFill = true;
    float lineWidth = 1;
    float fillPercent = 0.8f;
    std::vector<float> values;
    float angleOffset = 0;
    bool showBackground = false;
    Engine::Color backgroundColor{0, 0, 0, 1};
    bool showOutline = true;
    bool showSplitLine = true;
    Engine::Color splitLineColor{1, 1, 1, 1};
    float splitLineWidth = 0.5f;
    float splitLineLength = 0.8f;

    // Five values, each clamped to [0, 1].
    void SetValue(float v0, float v1, float v2, float v3, float v4);
    // Not clamped; an index outside the values is refused with an error line.
    void SetValueByIndex(int index, float value);

    // The quad of a line from a to b with width w (a zero-length line gives a flat quad).
    static void AddLine(Engine::VertexHelper& vh, Engine::Vector2 a, Engine::Vector2 b, float w,
                        Engine::Color c, bool radarUv = true);

protected:
    void OnPopulateMesh(Engine::VertexHelper& vh) override;

private:
    Engine::Vector2 AxisPoint(int i, int n, float width, float height) const;
    bool m_limitLogged = false;
};
