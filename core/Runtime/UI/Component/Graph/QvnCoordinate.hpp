#pragma once
// A pair of axes with ticks and arrowheads that maps logical values to local positions, a
// polyline through logical points of such axes, and a component that places its object at a
// logical position and follows every rebuild of the axes.

#include <vector>

#include "engine/Event.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"
#include "engine/UI/Graphic.hpp"

namespace Qvn::UI {

class QvnCoordinate : public Engine::MaskableGraphic {
public:
    Engine::Color m_XColor{0, 0, 0, 1};
    Engine::Color m_YColor{0, 0, 0, 1};
    int m_XCut = 0;
    int m_YCut = 0;
    float m_lineRadius = 1;
    float m_CutLength = 5;
    Engine::Vector2 m_OriginOffset{};
    float m_XLength = 0;
    float m_YLength = 0;
    float m_ArrowLength = 0;
    Engine::Vector2 m_XAxisVal{};
    Engine::Vector2 m_YAxisVal{};

    // An empty axis range (start equal to end) maps to the origin offset on that axis.
    Engine::Vector2 ConvertLogicPos2RealPos(Engine::Vector2 logicPos) const;

protected:
    void OnEnable() override;
    void Start() override;
    void OnPopulateMesh(Engine::VertexHelper& vh) override;

private:
    bool m_limitLogged = false;
};

class QvnLineGraph : public Engine::MaskableGraphic {
public:
    Engine::Ref<QvnCoordinate> m_Coordinate;
    std::vector<Engine::Vector2> m_LogicPosList;
    Engine::Color m_LineColor{0, 0, 0, 1};
    float m_LineWidth = 0;
    bool m_Bezier = false;
    float m_BezierSmooth = 0.1f;

    void SetVertsColor() { m_vertColor = m_LineColor; }

protected:
    void OnEnable() override;
    void Start() override;
    void OnPopulateMesh(Engine::VertexHelper& vh) override;

private:
    void Segment(Engine::VertexHelper& vh, Engine::Vector2 a, Engine::Vector2 b) const;
    Engine::Color m_vertColor{0, 0, 0, 1};
    bool m_limitLogged = false;
};

class CoordinateDecorator : public Engine::Component {
public:
    bool autoBind = true;

    Engine::Vector2 LogicPos() const { return m_LogicPos; }
    void SetLogicPos(Engine::Vector2 value) {
        m_LogicPos = value;
        Decorate();
    }
    void BindCoordinate(QvnCoordinate* coordinate);
    void UnbindCoordinate();
    void BindGraphic();
    void UnbindGraphic();
    // Moves the object to the bound axes' position of the logical point.
    virtual void Decorate();
    QvnCoordinate* BoundCoordinate() const { return m_BindCoordinate.Get(); }

protected:
    void Start() override { Init(); }
    void OnEnable() override { Init(); }
    void OnDestroy() override;

private:
    void Init();
    Engine::Ref<QvnCoordinate> m_BindCoordinate;
    Engine::EventHandle m_coordinateHandle = 0;
    Engine::Ref<Engine::Graphic> m_BindGraphic;
    Engine::EventHandle m_graphicHandle = 0;
    Engine::Vector2 m_LogicPos{};
};

}  // namespace Qvn::UI
