// Component lookups answer by class identity cached per pair of classes; they must answer what a
// dynamic_cast over the components in order would, whichever pair was asked first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"

using namespace vm;

namespace {

class Shape : public Component { // a base class with no identity of its own
public:
    std::string label;
};

class Round : public Shape {
    VM_COMPONENT(Round)
};

class Square : public Shape {
    VM_COMPONENT(Square)
    std::vector<std::string>* journal = nullptr;
    void OnDestroy() override {
        if (!journal) return;
        Shape* s = gameObject()->GetComponent<Shape>();
        journal->push_back(s ? s->label : "none");
    }
};

// Derived from a component without its own VM_COMPONENT: it shares its parent's identity but
// is not its parent's class, and it overrides a hook its parent does not.
class TickingSquare : public Square {
public:
    int ticks = 0;
    void Update() override { ++ticks; }
};

struct Pointable {
    virtual ~Pointable() = default;
    virtual int Answer() const { return 42; }
};

class Button : public Component, public Pointable {
    VM_COMPONENT(Button)
};

class Plain : public Component {
    VM_COMPONENT(Plain)
};

TEST(ComponentType, LookupsFollowClassesAndOrder) {
    Engine eng;
    GameObject* o = eng.CreateObject("O");
    o->AddComponent<Plain>();
    auto* square = o->AddComponent<Square>();
    square->label = "square";
    auto* round = o->AddComponent<Round>();
    round->label = "round";
    auto* button = o->AddComponent<Button>();

    // Twice: the second round is answered from what the first learned.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(o->GetComponent<Shape>(), square) << "first in order that is one";
        EXPECT_EQ(o->GetComponent<Round>(), round);
        EXPECT_EQ(o->GetComponent<Square>(), square);
        EXPECT_EQ(o->GetComponent<TickingSquare>(), nullptr);
        EXPECT_EQ(o->GetComponent<Component>(), o->components()[0].get());
        Pointable* p = o->GetComponent<Pointable>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p, static_cast<Pointable*>(button)) << "an interface beside Component";
        EXPECT_EQ(p->Answer(), 42);
        std::vector<Shape*> shapes;
        o->GetComponents(shapes);
        EXPECT_EQ(shapes, (std::vector<Shape*>{square, round}));
    }
}

TEST(ComponentType, SubclassWithoutIdentityIsToldApart) {
    Engine eng;
    GameObject* o = eng.CreateObject("O");
    auto* plain = o->AddComponent<Square>();
    auto* ticking = o->AddComponent<TickingSquare>();
    // Ask about the subclass first through its parent's identity, then the other way round.
    EXPECT_EQ(o->GetComponent<TickingSquare>(), ticking);
    EXPECT_EQ(o->GetComponent<Square>(), plain);
    GameObject* other = eng.CreateObject("Other");
    other->AddComponent<Square>();
    EXPECT_EQ(other->GetComponent<TickingSquare>(), nullptr);

    eng.Frame(1 / 60.f);
    eng.Frame(1 / 60.f);
    EXPECT_EQ(ticking->ticks, 2) << "its own Update runs though its parent has none";
}

TEST(ComponentType, DestroyedComponentsAreSkipped) {
    std::vector<std::string> seen; // outlives the engine
    {
        Engine eng;
        GameObject* o = eng.CreateObject("O");
        auto* first = o->AddComponent<Round>();
        first->label = "first";
        auto* asker = o->AddComponent<Square>();
        asker->label = "asker";
        asker->journal = &seen;
        auto* last = o->AddComponent<Round>();
        last->label = "last";

        // Destroying the object marks its components one by one, each just before its hook: the
        // asker no longer sees the first component nor itself, and still sees the last.
        eng.Destroy(o);
        eng.Frame(1 / 60.f);
        EXPECT_EQ(seen, (std::vector<std::string>{"last"}));

        GameObject* p = eng.CreateObject("P");
        auto* gone = p->AddComponent<Round>();
        auto* kept = p->AddComponent<Round>();
        EXPECT_EQ(p->GetComponent<Round>(), gone);
        eng.Destroy(gone);
        eng.Frame(1 / 60.f);
        EXPECT_EQ(p->GetComponent<Round>(), kept);
    }
}

} // namespace
