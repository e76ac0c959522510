// The arena scenes, the layer matrix and the prop templates as the game lays them out.
#include "MatchFixture.h"

#include "scenes/ArenaScenes.h"
#include "engine/anim/CameraFollow.h"
#include "engine/render/SpriteRenderer.h"
#include "world/ScreenBoundaries.h"
#include "world/SpriteStretcher.h"

using namespace vm;

// Loads arenas by build index and checks what their builders leave in the scene: the floor, the
// backdrop, the walls and the camera. The fixture installs a build list before a test runs, so a
// test only has to load an index and look objects up by name. The layer matrix and the prop
// templates need no build list, so their tests run on the plain match fixture and call the set-up
// functions directly. Several checks let the physics run for a while and then measure where a body
// came to rest.
struct ArenaScenesTest : MatchFixture {
    void SetUp() override {
        MatchFixture::SetUp();
        // A scene's place in this list is the index it is loaded by. The three empty entries only
        // hold places 0 to 2, so that the customization arena lands on 3 and the fight arenas
        // start at 4.
        std::vector<SceneInfo> list = {{"Boot", {}}, {"GDPR", {}}, {"Startup", {}},
                                       {"Customization", BuildCustomizationScene}};
        // The index is captured by value because the builder runs at load time, long after this
        // loop variable is gone.
        for (int i = 4; i <= 8; ++i) list.push_back({"Arena " + std::to_string(i), [i] { BuildArenaScene(i); }});
        engine->SetBuildList(list);
    }
};

TEST_F(ArenaScenesTest, FightArenasFollowTheirTable) {
    struct Case {
        int index;
        const char* background;
        Color floor;
    };
    // Colours are written as hex bytes over 255, so the red of scene 4 is 86 / 255, about 0.337.
    const Case cases[] = {
        {4, "Background Field", {0x56 / 255.f, 0xa6 / 255.f, 0x3c / 255.f, 1}},
        {6, "Background Desert", {0xe4 / 255.f, 0xb4 / 255.f, 0x6a / 255.f, 1}},
        {8, "Background Sunset", {0x35 / 255.f, 0x20 / 255.f, 0x40 / 255.f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        engine->LoadSceneNow(c.index);
        GameObject* surface = engine->Find("Surface");
        ASSERT_NE(surface, nullptr);
        // This is half the view's height, and it has to be read after the load because the loaded
        // scene brings the camera.
        const float h = Camera::main()->orthographicSize; // framed for the screen's shape
        // The floor lies 28 percent of the view's height above its bottom edge. With a half height
        // of 5 that is -5 + 0.28 * 10 = -2.2.
        EXPECT_NEAR(surface->transform.position().y, -h + 0.28f * 2 * h, 1e-4f) << "the floor line of the picture";
        EXPECT_EQ(surface->tag, "Arena");
        EXPECT_EQ(surface->layer, Layers::NameToLayer("Arena"));
        auto* strip = surface->transform.Find("Floor Strip")->gameObject()->GetComponent<SpriteRenderer>();
        EXPECT_NEAR(strip->color.r, c.floor.r, 1e-4f);
        EXPECT_NEAR(strip->color.b, c.floor.b, 1e-4f);

        GameObject* bg = engine->Find("Background");
        ASSERT_NE(bg, nullptr);
        EXPECT_EQ(bg->GetComponent<SpriteRenderer>()->sprite, c.background);
        EXPECT_NE(bg->GetComponent<SpriteStretcher>(), nullptr);

        ScreenBoundaries* b = ScreenBoundaries::instance;
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->surfaceCollider->gameObject(), surface);
        for (Collider* wall : {ScreenBoundaries::topCollider.get(), ScreenBoundaries::leftCollider.get(),
                               ScreenBoundaries::rightCollider.get()}) {
            ASSERT_NE(wall, nullptr);
            EXPECT_EQ(wall->gameObject()->tag, "Arena");
            EXPECT_NE(wall->attachedRigidbody(), nullptr) << "the settings sleep and wake the wall's body";
        }
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        EXPECT_NE(cam->GetComponent<CameraFollow>(), nullptr);

        // The floor carries what lands on it.
        GameObject* box = engine->CreateObject("Crate");
        box->AddComponent<Rigidbody2D>();
        // Half the crate's height is 0.25, which is how far its centre must end above the floor
        // line.
        box->AddComponent<BoxCollider2D>()->SetSize({0.5f, 0.5f});
        box->transform.localPosition = {0, 0, 0};
        // Two seconds at 60 frames a second, enough for the crate to drop from the origin and
        // settle.
        Frames(120);
        EXPECT_NEAR(box->transform.position().y, surface->transform.position().y + 0.25f, 0.05f);
    }
}

TEST_F(ArenaScenesTest, CustomizationArenaHasItsSpawnPointOnTheFloorLine) {
    engine->LoadSceneNow(3);
    GameObject* spawn = engine->Find("Spawn Point");
    ASSERT_NE(spawn, nullptr);
    // The line is 47 percent up a view 10 units high: -5 + 4.7 = -0.3. The half height is fixed at
    // 5 here, while the fight arenas are measured by their camera.
    EXPECT_NEAR(spawn->transform.position().y, -5 + 0.47f * 10, 1e-4f) << "above the shop that slides up under it";
    EXPECT_EQ(engine->Find("Background")->GetComponent<SpriteRenderer>()->sprite, "Background Customization");
    EXPECT_EQ(Camera::main()->GetComponent<CameraFollow>(), nullptr) << "the customization view stands still";
}

TEST_F(MatchFixture, ClutterNeverTouchesTheFightButLiesOnTheArena) {
    SetUpLayerCollisions();
    auto L = [](const char* n) { return Layers::NameToLayer(n); };
    for (const char* clutter : {"Inactive Limb", "Inactive Item", "Missed Projectile", "Garbage"}) {
        for (const char* fight : {"Limb", "Item", "Projectile", "Melee", "Gem"})
            EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(L(clutter), L(fight))) << clutter << " / " << fight;
        // Garbage and Inactive Limb are in both lists, so this also proves that clutter collides
        // with its own layer and can pile up.
        for (const char* solid : {"Arena", "Garbage", "Inactive Limb", "Default"})
            EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(L(clutter), L(solid))) << clutter << " / " << solid;
    }
    // The counterpart to the loops above: a matrix that ignored every pair would pass the first
    // inner loop but fail here.
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(L("Limb"), L("Limb")));
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(L("Limb"), L("Arena")));
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(L("Projectile"), L("Limb")));
    // A held gun lets shots through to the doll; a held melee weapon still meets them (parries).
    EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(L("Item"), L("Projectile")));
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(L("Melee"), L("Projectile")));
}

TEST_F(MatchFixture, PropTemplatesStandOnTheirBottomWithHiddenPieces) {
    MainCamera();
    const std::vector<ObjRef> templates = BuildDestructiblesTemplates();
    // The loop below indexes the templates directly, so a wrong count has to stop the test here.
    ASSERT_EQ(templates.size(), 2u);
    struct Case {
        const char* name;
        size_t pieces;
        float height;
    };
    // The rows stand in the order of the returned templates, since both are read with the same
    // index.
    const Case cases[] = {{"Vase", 5, 1.2f}, {"Box", 4, 1.0f}};
    GameObject* floor = engine->CreateObject("Floor");
    floor->AddComponent<BoxCollider2D>()->SetSize({40, 1});
    // The floor is 1 high and centred at -0.5, which puts its top at y = 0, the height the props
    // must rest on.
    floor->transform.localPosition = {0, -0.5f, 0};
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        GameObject* t = templates[i].get();
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->name, c.name);
        EXPECT_TRUE(t->isTemplate());
        size_t pieces = 0;
        // Only children with a body count as pieces; other children may exist without changing the
        // number.
        for (GameObject* ch : t->children())
            if (ch->GetComponent<Rigidbody2D>()) {
                ++pieces;
                EXPECT_FALSE(ch->activeSelf()) << ch->name;
                EXPECT_FALSE(ch->GetComponent<SpriteRenderer>()->sprite.empty());
            }
        EXPECT_EQ(pieces, c.pieces);
        // The props land 3 units apart so that the second does not touch the first, which is still
        // standing. The drop of 0.1 makes the floor contact a result of the physics and not of the
        // placement.
        GameObject* prop = engine->Instantiate(t, Vec2{3.0f * static_cast<float>(i), 0.1f}, 0);
        Frames(90);
        const Bounds2D box = prop->GetComponent<Collider>()->bounds();
        EXPECT_NEAR(box.min.y, 0, 0.03f) << c.name << " rests on the floor";
        EXPECT_NEAR(box.max.y - box.min.y, c.height, 0.03f);
    }
}
