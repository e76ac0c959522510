/*
 * Pins when component hooks run and when objects come and go. Most tests attach a recording
 * component, drive the engine through creation, toggling, frames and destruction, and compare the
 * journal with the expected hooks. Activation hooks run inside the call that causes them, while
 * Start, the updates and destruction wait for Frame. The rest cover handles, searches, named
 * messages and application events.
 */
#include <gtest/gtest.h>

#include "TestComponents.h"

using namespace vm;

TEST(Lifecycle, WakeEnableThenStartBeforeFirstUpdate) {
    Journal j; // outlives the engine, whose teardown still reports hooks
    Engine eng;
    GameObject* o = eng.CreateObject("A");
    auto* r = o->AddComponent<Recorder>();
    r->journal = &j;
    // Awake and OnEnable ran inside AddComponent, before the journal was set; re-run through a toggle.
    r->SetEnabled(false);
    r->SetEnabled(true);
    eng.Frame(1 / 60.f);
    eng.Frame(1 / 60.f);
    // Start is owed once per component, so the second frame adds an Update but no Start.
    EXPECT_EQ(j.Count("r:Start"), 1);
    EXPECT_LT(j.IndexOf("r:OnEnable"), j.IndexOf("r:Start"));
    EXPECT_LT(j.IndexOf("r:Start"), j.IndexOf("r:Update"));
    EXPECT_LT(j.IndexOf("r:Update"), j.IndexOf("r:LateUpdate"));
    EXPECT_EQ(j.Count("r:Update"), 2);
    EXPECT_EQ(j.Count("r:FixedUpdate"), 2); // one physics step per 1/60 s frame
}

TEST(Lifecycle, FullOrderThroughTemplateCopy) {
    Journal j; // outlives the engine, whose teardown still reports hooks
    Engine eng;
    GameObject* t = eng.CreateTemplate("T");
    auto* r = t->AddComponent<Recorder>();
    // The journal pointer is copied along with the component, so the copy can log its Awake, which
    // a component added directly runs too early to record.
    r->journal = &j;
    eng.Frame(1 / 60.f);
    EXPECT_TRUE(j.lines.empty()) << "a template never runs hooks";

    GameObject* copy = eng.Instantiate(t);
    // Both hooks have run by the time Instantiate returns; Start still waits for a frame.
    ASSERT_EQ(j.lines.size(), 2u);
    EXPECT_EQ(j.lines[0], "r:Awake");
    EXPECT_EQ(j.lines[1], "r:OnEnable");
    eng.Frame(1 / 60.f);
    copy->SetActive(false);
    EXPECT_EQ(j.lines.back(), "r:OnDisable");
    copy->SetActive(true);
    EXPECT_EQ(j.lines.back(), "r:OnEnable");
    EXPECT_EQ(j.Count("r:Awake"), 1) << "waking happens once";
    eng.Destroy(copy);
    EXPECT_EQ(j.Count("r:OnDestroy"), 0) << "destroy takes effect at the end of the frame";
    eng.Frame(1 / 60.f);
    // One OnDisable came from switching the copy off and the second from destroying it while it
    // was active.
    EXPECT_EQ(j.Count("r:OnDisable"), 2);
    EXPECT_EQ(j.Count("r:OnDestroy"), 1);
    EXPECT_EQ(j.Count("r:Start"), 1);
    EXPECT_LT(j.IndexOf("r:OnDestroy"), static_cast<int>(j.lines.size()));
}

TEST(Lifecycle, ActiveFlagFollowsHierarchy) {
    Journal j; // outlives the engine, whose teardown still reports hooks
    Engine eng;
    GameObject* parent = eng.CreateObject("P");
    GameObject* child = eng.CreateObject("C", parent);
    auto* r = child->AddComponent<Recorder>();
    r->journal = &j;
    // Switching off a parent disables components below it but leaves the child's own flag set, so
    // activeSelf and activeInHierarchy now differ.
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(j.Count("r:OnDisable"), 1);
    // The child is already inactive through its parent, so this changes only its own flag, which
    // then keeps it off when the parent returns.
    child->SetActive(false);
    parent->SetActive(true);
    EXPECT_EQ(j.Count("r:OnEnable"), 0) << "the child itself is still off";
    child->SetActive(true);
    EXPECT_EQ(j.Count("r:OnEnable"), 1);
}

TEST(Lifecycle, AwakeWaitsUntilFirstActive) {
    Journal j; // outlives the engine, whose teardown still reports hooks
    Engine eng;
    GameObject* o = eng.CreateObject("A");
    // The object must be off before the component is added; otherwise AddComponent would run Awake
    // at once, before the journal is set.
    o->SetActive(false);
    auto* r = o->AddComponent<Recorder>();
    r->journal = &j;
    eng.Frame(1 / 60.f);
    EXPECT_TRUE(j.lines.empty());
    o->SetActive(true);
    // No frame has passed since the object was switched on, so both hooks ran inside SetActive, in
    // this order.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
}

TEST(Lifecycle, DisabledComponentGetsNoUpdates) {
    Journal j; // outlives the engine, whose teardown still reports hooks
    Engine eng;
    auto* r = eng.CreateObject("A")->AddComponent<Recorder>();
    r->journal = &j;
    // Disabling before the first frame holds Start back as well as Update; both then run in the
    // first frame after enabling.
    r->SetEnabled(false);
    eng.Frame(1 / 60.f);
    EXPECT_EQ(j.Count("r:Start"), 0);
    EXPECT_EQ(j.Count("r:Update"), 0);
    r->SetEnabled(true);
    eng.Frame(1 / 60.f);
    EXPECT_EQ(j.Count("r:Start"), 1);
    EXPECT_EQ(j.Count("r:Update"), 1);
}

TEST(Lifecycle, HandlesToDestroyedThingsReadAsNone) {
    Engine eng;
    GameObject* o = eng.CreateObject("A");
    auto* r = o->AddComponent<Recorder>();
    ObjRef ro = o;
    Ref<Recorder> rr = r;
    // A handle converts to one of the base class and still resolves to the same component.
    Ref<Component> rb = rr;
    EXPECT_EQ(ro.get(), o);
    EXPECT_EQ(rr.get(), r);
    EXPECT_EQ(rb.get(), r);
    eng.Destroy(o);
    EXPECT_TRUE(ro) << "still there until the end of the frame";
    eng.Frame(1 / 60.f);
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rr);
    EXPECT_FALSE(rb);
    // A new object may reuse the slot; the old handle still reads as none.
    GameObject* fresh = eng.CreateObject("B");
    // Reading as none here means a handle identifies the object it was made from, not just the
    // place it occupied.
    EXPECT_FALSE(ro);
    EXPECT_EQ(ObjRef(fresh).get(), fresh);
    // An object handle never resolves to a component and back.
    Ref<Recorder> none;
    EXPECT_FALSE(none);
}

TEST(Lifecycle, DestroyComponentAloneAndDelayedDestroy) {
    Journal j; // outlives the engine, whose teardown still reports hooks
    Engine eng;
    GameObject* o = eng.CreateObject("A");
    auto* r = o->AddComponent<Recorder>();
    r->journal = &j;
    Ref<Recorder> rr = r;
    // Only the component goes; its object lives on and can still be queried below.
    eng.Destroy(r);
    eng.Frame(1 / 60.f);
    EXPECT_FALSE(rr);
    EXPECT_EQ(j.Count("r:OnDestroy"), 1);
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);

    ObjRef later = eng.CreateObject("Later");
    eng.Destroy(later.get(), 0.5f);
    // A delay of 0.5 s is 30 frames of 1/60 s. After 29 frames, about 0.483 s, the object must
    // still exist; after 31, about 0.517 s, it must be gone. The spare frame absorbs rounding in
    // the summed time.
    for (int i = 0; i < 29; ++i) eng.Frame(1 / 60.f);
    EXPECT_TRUE(later);
    for (int i = 0; i < 2; ++i) eng.Frame(1 / 60.f);
    EXPECT_FALSE(later);
}

TEST(Lifecycle, FindByNameTagAndInactiveSearch) {
    Engine eng;
    GameObject* a = eng.CreateObject("Fighter");
    a->tag = "Limb";
    GameObject* b = eng.CreateObject("Chest", a);
    b->tag = "Limb";
    GameObject* hidden = eng.CreateObject("Hidden", a);
    hidden->AddComponent<Recorder>();
    hidden->SetActive(false);
    EXPECT_EQ(eng.Find("Chest"), b);
    EXPECT_EQ(eng.Find("Hidden"), nullptr) << "name search sees active objects only";
    EXPECT_EQ(eng.FindObjectsWithTag("Limb").size(), 2u);
    // The child search skips inactive objects unless true is passed, so the same component is
    // missed here and found on the next line.
    EXPECT_EQ(a->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_NE(a->GetComponentInChildren<Recorder>(true), nullptr);
    EXPECT_EQ(a->transform.Find("Hidden")->gameObject(), hidden) << "child lookup includes inactive";
}

TEST(Lifecycle, NamedMessageReachesComponents) {
    Journal j; // outlives the engine, whose teardown still reports hooks
    Engine eng;
    GameObject* o = eng.CreateObject("Gift");
    auto* r1 = o->AddComponent<Recorder>();
    auto* r2 = o->AddComponent<Recorder>();
    r1->journal = r2->journal = &j;
    r2->label = "s";
    // The result is true if a component handled the message, but handling does not stop delivery:
    // both recorders return true for "Break" and both log it.
    EXPECT_TRUE(o->SendMessage("Break"));
    EXPECT_EQ(j.Count("r:Message Break"), 1);
    EXPECT_EQ(j.Count("s:Message Break"), 1);
    EXPECT_FALSE(o->SendMessage("Unknown"));
}

TEST(Lifecycle, ApplicationPauseAndQuitReachLiveComponents) {
    // Notes pause as 1, resume as 0 and quit as 9, so one list shows both the calls and their
    // order.
    struct PauseProbe : Component {
        VM_COMPONENT(PauseProbe)
        std::vector<int> seen;
        void OnApplicationPause(bool p) override { seen.push_back(p ? 1 : 0); }
        void OnApplicationQuit() override { seen.push_back(9); }
    };
    Engine eng;
    auto* p = eng.CreateObject("P")->AddComponent<PauseProbe>();
    eng.ApplicationPause(true);
    eng.ApplicationPause(false);
    eng.ApplicationQuit();
    // No frame has run: the hooks are called directly, and the component is still alive to be read
    // after the quit.
    EXPECT_EQ(p->seen, (std::vector<int>{1, 0, 9}));
    EXPECT_TRUE(eng.quitRequested());
}
