/*
 * Runs the match from arena to arena. When a scene has loaded, GetEverythingReady builds the
 * fighters and props, and a destroyed gem ends the round through CharacterDeath. Once
 * isReadyForNextArena is set, Update counts timer down and then loads a demo arena or an unlocked
 * one, or raises a finished duel's results. roundEnded_ makes just the first death of a round
 * count. The state a later round needs can be taken out and put back with CarriedState and
 * RestoreCarried.
 */
#include "flow/ManagerGameplay.h"

#include <algorithm>
#include <vector>

#include "engine/core/Events.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "fighters/AI.h"
#include "fighters/BuildCharacter.h"
#include "fighters/Character.h"
#include "fighters/Gem.h"
#include "fighters/Limb.h"
#include "flow/ManagerScene.h"
#include "progression/ManagerData.h"
#include "progression/SaveDataBundle.h"
#include "rules/ManagerSettings.h"
#include "rules/Names.h"
#include "rules/RecordRanges.h"

using namespace vm;

// Both flags are references into MatchMode, so setting them here changes what its other readers
// see; the destructor puts both back to false.
ManagerGameplay::ManagerGameplay() : nextArenaDelay(ManagerSettings::delayAfterGemDestructionBeforeLoadingNextArena) {
    isDemo = true;
    isDuel = false;
}

void ManagerGameplay::Awake() {
    instance = this;
    timer = nextArenaDelay;
}

void ManagerGameplay::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void ManagerGameplay::OnEnable() {
    ManagerScene::OnLoaded.Add(this, [this] { GetEverythingReady(); });
    Character::OnGemDestroyed.Add(this, [this](Character* c) { CharacterDeath(c); });
    // In normal play nothing else in this file starts the countdown, so the next arena waits for
    // the souls. The demo and duels start it at the death.
    ManagerData::OnSoulsSettled.Add(this, [this] { isReadyForNextArena = true; });
}

void ManagerGameplay::OnDisable() {
    ManagerScene::OnLoaded.Remove(this);
    Character::OnGemDestroyed.Remove(this);
    ManagerData::OnSoulsSettled.Remove(this);
}

void ManagerGameplay::Start() {
    // Both start flags are used up here. With both set the duel wins, and playFirst is gone as
    // well.
    if (ManagerScene::instance && ManagerScene::instance->currentSceneIndex == kStartScene) {
        const bool tutorialFirst = playFirst && !SaveDataBundle::saveData.sawTutorial;
        playFirst = false;
        if (duelFirst) {
            duelFirst = false;
            StartDuel();
        } else if (tutorialFirst) {
            StartPlaying();
        } else {
            LoadNextRandomDemoArena();
        }
    }
    gameMode = RecordRanges::GameMode(); // a stored mode other than 1, 2 or 3 plays the normal one
}

void ManagerGameplay::Update() {
    if (isReadyForNextArena) {
        // Scaled time: slow motion stretches the wait and a paused game holds it.
        if (timer > 0) timer -= Time::deltaTime();
        if (timer <= 0) {
            // Cleared before loading, so the request is not repeated each frame during the fade.
            // GetEverythingReady refills timer for the next round.
            isReadyForNextArena = false;
            // A duel ends as soon as one side reaches five, so the scores differ here: 5 : 3
            // raises 0 and 2 : 5 raises 1.
            if (isDuelOver()) OnDuelEnded.Raise(duelScore[0] > duelScore[1] ? 0 : 1); // the results, over the last arena
            else if (isDemo) LoadNextRandomDemoArena();
            else LoadNextRandomUnlockedArena();
        }
    }
    if (Log::IsDevelopmentBuild() && Input::GetKeyDown(Key::R)) LoadNextRandomUnlockedArena();
    DecideStalledRound();
}

void ManagerGameplay::DecideStalledRound() {
    if (roundEnded_ || isTutorial || sceneIndex_ < kFirstFightArena) return;
    Character* left = leftCharacter.get();
    Character* right = rightCharacter.get();
    if (!left || !right || left->isDefeated || right->isDefeated) return;
    // In play the fight starts when the opponent wakes: a player may look around first. A
    // duel's starts with the round.
    const AI* opponent = ai.get();
    if (!isDuel && (!opponent || !opponent->isAwake)) return;
    const double now = Time::time();
    const double fightSince = isDuel ? roundStart_ : opponent->awakeSince();
    // The latest of the three starts the quiet clock. A fight begun at 10 s with its last hits at
    // 25 s and 40 s counts as quiet from 70 s on.
    const double quietSince = std::max({fightSince, left->lastDamageTime, right->lastDamageTime});
    const bool quiet = now - quietSince >= kQuietRoundSeconds;
    // This limit runs from the building of the fighters and applies even while they still hurt
    // each other. Normal play has no such limit.
    const bool demoTooLong = (isDemo || isDuel) && now - roundStart_ >= kDemoRoundSeconds;
    if (!quiet && !demoTooLong) return;
    // Fewer parts left loses; on a tie, the one whose parts have less health left.
    auto health = [](const Character& c) {
        float sum = 0;
        for (const auto& r : c.activeLimbs)
            if (const Limb* l = r.get()) sum += l->health;
        return sum;
    };
    // The right side loses a complete tie, with equal part counts and equal health.
    Character* loser = right;
    if (left->activeLimbs.size() != right->activeLimbs.size()) {
        if (left->activeLimbs.size() < right->activeLimbs.size()) loser = left;
    } else if (health(*left) < health(*right)) {
        loser = left;
    }
    Limb* gem = nullptr;
    for (Limb* l : loser->gameObject()->GetComponentsInChildren<Limb>(true))
        if (l->isVital && !l->isDeactivated && !gem) gem = l;
    if (!gem) return;
    // Emitted before the damage, so it comes ahead of any round_end the blow leads to. roundEnded_
    // is left alone here, because CharacterDeath must still find it false to score the round.
    Events::Emit("round_decided", {{"loser", loser == left ? "left" : "right"},
                                   {"reason", quiet ? "quiet" : "long"},
                                   {"seconds", now - roundStart_}});
    gem->Damage(gem->transform().position(), gem->health + 1, true, false);
}

// ---------------------------------------------------------------------------------------------
// Arena choice

void ManagerGameplay::LoadLevel(int buildIndex) {
    if (ManagerScene* scene = ManagerScene::instance) {
        scene->LoadLevel(buildIndex);
        return;
    }
    Log::Warn("No scene manager: loading scene %d without a fade", buildIndex);
    Engine::Get().LoadScene(buildIndex);
}

// Weapons and skin are kept as catalogue positions, not as objects; RestoreCarried looks them up
// again in the catalogue it finds.
ManagerGameplay::Carried ManagerGameplay::CarriedState() const {
    Carried c;
    c.gameMode = gameMode;
    c.isTutorial = isTutorial;
    c.back = playerRandomBackPosition_;
    c.front = playerRandomFrontPosition_;
    c.melee = playerRandomMeleePosition_;
    c.skin = playerRandomSkinPosition_;
    c.pose = playerRandomPose;
    c.hasSkin = hasPlayerRandomSkin;
    c.isDuel = isDuel;
    c.duelOver = duelOver_;
    c.duelScore[0] = duelScore[0];
    c.duelScore[1] = duelScore[1];
    return c;
}

// Checks the values instead of taking them as they come: a gameMode of 7 becomes 3 and a duel
// score of 9 becomes 5. Outside a duel the score is 0 : 0. The demo ends, since a carried state
// belongs to play.
void ManagerGameplay::RestoreCarried(const Carried& c) {
    isDemo = false;
    gameMode = c.gameMode >= 1 && c.gameMode <= 3 ? c.gameMode : 3;
    isTutorial = c.isTutorial;
    isDuel = c.isDuel;
    duelOver_ = c.isDuel && c.duelOver;
    for (int i = 0; i < 2; ++i) duelScore[i] = c.isDuel ? std::clamp(c.duelScore[i], 0, kDuelRoundsToWin) : 0;
    playerRandomPose = c.pose;
    const ManagerContent* content = ManagerContent::instance;
    // Gives back a position the catalogue has, or -1. A result of 0 or more also means content is
    // not null, which the lookups below rely on.
    auto item = [content](int at) {
        return content && at >= 0 && at < static_cast<int>(content->items.size()) ? at : -1;
    };
    playerRandomBackPosition_ = item(c.back);
    playerRandomFrontPosition_ = item(c.front);
    playerRandomMeleePosition_ = item(c.melee);
    playerRandomBackWeapon = playerRandomBackPosition_ >= 0 ? content->items[playerRandomBackPosition_].template_ : ObjRef();
    playerRandomFrontWeapon = playerRandomFrontPosition_ >= 0 ? content->items[playerRandomFrontPosition_].template_ : ObjRef();
    playerRandomMeleeWeapon = playerRandomMeleePosition_ >= 0 ? content->items[playerRandomMeleePosition_].template_ : ObjRef();
    const bool skinOk = content && c.skin >= 0 && c.skin < static_cast<int>(content->skins.size());
    playerRandomSkinPosition_ = skinOk ? c.skin : -1;
    hasPlayerRandomSkin = skinOk && c.hasSkin;
    // Without a skin the old copy stays in place, so hasPlayerRandomSkin must be checked before it
    // is used.
    if (hasPlayerRandomSkin) playerRandomSkin = content->skins[c.skin];
}

// The upper bound is left out of the draw: with the nine scenes InstallGame registers, the result
// is 4 to 8.
int ManagerGameplay::RandomDemoArenaIndex() {
    const int count = Engine::Get().sceneCount();
    if (count <= kFirstFightArena) return -1;
    return Random::Range(kFirstFightArena, count);
}

void ManagerGameplay::LoadNextRandomDemoArena() {
    const int index = RandomDemoArenaIndex();
    if (index < 0) {
        Log::Warn("The build has no fight arena (%d scenes); the demo stays where it is", Engine::Get().sceneCount());
        return;
    }
    LoadLevel(index);
}

void ManagerGameplay::LoadNextRandomUnlockedArena() {
    isDemo = false;
    ManagerContent* content = ManagerContent::instance;
    if (!content || content->arenas.empty()) {
        Log::Warn("No arena catalogue: the next arena cannot be chosen");
        return;
    }
    const auto& arenas = content->arenas;
    int buildIndex;
    if (isTutorial && !isDuel) {
        buildIndex = arenas[0].buildIndex;
    } else {
        // A stored -1 means no particular arena. That, or a negative answer from CheckedPosition,
        // leads to a random unlocked arena.
        const int stored = SaveDataBundle::saveData.selectedArena;
        int at = -1;
        if (stored != -1) at = ManagerData::CheckedPosition(stored, static_cast<int>(arenas.size()), -1, "arena");
        buildIndex = at < 0 ? content->GetRandomUnlockedArena().buildIndex : arenas[at].buildIndex;
    }
    LoadLevel(buildIndex);
}

void ManagerGameplay::StartPlaying() {
    if (isDuel) Events::Emit("duel_end", {{"winner", ""}, {"score", Events::Value::List({duelScore[0], duelScore[1]})}});
    isDuel = false; // the tutorial or the customization screen ends a duel
    duelOver_ = false;
    OnPlayStarted.Raise();
    // This can set the flag but never clears it, so StartTutorial also works for a player who has
    // already seen the tutorial.
    if (!SaveDataBundle::saveData.sawTutorial) isTutorial = true;
    LoadNextRandomUnlockedArena();
}

void ManagerGameplay::StartTutorial() {
    isTutorial = true;
    StartPlaying();
}

void ManagerGameplay::StartDuel() {
    OnPlayStarted.Raise();
    isDuel = true;
    isTutorial = false;
    duelOver_ = false;
    duelScore[0] = duelScore[1] = 0;
    Gem::StartDuel(); // both sides' gems start empty; the player's own charge is left alone
    Events::Emit("duel_start", {{"rounds", kDuelRoundsToWin}});
    LoadNextRandomUnlockedArena();
}

void ManagerGameplay::Rematch() {
    if (!isDuel) return;
    OnDuelEnded.Raise(-1);
    StartDuel();
}

void ManagerGameplay::BackToMenu() {
    OnDuelEnded.Raise(-1);
    isDuel = false;
    duelOver_ = false;
    // Drops a countdown left by the last round; Update could otherwise ask for an arena of its
    // own.
    isReadyForNextArena = false;
    isDemo = true;
    LoadNextRandomDemoArena();
}

// The loser must be one of the two fighters, as CharacterDeath checks, since anyone but the left
// one gives the point to the left. If the right fighter falls at 4 : 2, the score becomes 5 : 2,
// duel_end follows duel_round, and Update raises the results after the delay.
void ManagerGameplay::DuelRoundEnded(const Character& loser) {
    const int winner = &loser == leftCharacter.get() ? 1 : 0;
    ++duelScore[winner];
    const auto score = Events::Value::List({duelScore[0], duelScore[1]});
    const char* side = winner == 0 ? "left" : "right";
    Events::Emit("duel_round", {{"winner", side}, {"score", score}});
    if (duelScore[winner] >= kDuelRoundsToWin) {
        duelOver_ = true;
        Events::Emit("duel_end", {{"winner", side}, {"score", score}});
    }
    // No soul flies in a duel: the next arena (or the results) follows the usual delay.
    isReadyForNextArena = true;
}

void ManagerGameplay::LoadCustomizationArena() { LoadLevel(kCustomizationArena); }

void ManagerGameplay::SpawnGiftGem() {
    if (isDuel) return; // a duel has no gift targets
    GameObject* templ = giftGemTemplate.get();
    if (!templ) {
        Log::Dev("SpawnGiftGem: there is no gift target template");
        return;
    }
    const float x = Random::Value() < 0.5f ? -10.0f : 10.0f;
    Engine::Get().Instantiate(templ, Vec2{x, 2.3f}, 0);
}

// ---------------------------------------------------------------------------------------------
// Rounds

void ManagerGameplay::CharacterDeath(Character* character) {
    // Set ahead of the checks below, so the demo moves on even when the round has already ended.
    if (isDemo) isReadyForNextArena = true;
    if (roundEnded_ || !character) return;
    // If both gems break, the second death stops at the check above: one point and one round_end
    // for each round.
    roundEnded_ = true;
    if (isDuel && (character == leftCharacter.get() || character == rightCharacter.get())) DuelRoundEnded(*character);
    const char* side = "unknown";
    if (character == leftCharacter.get()) side = "left";
    else if (character == rightCharacter.get()) side = "right";
    Events::Emit("round_end", {{"loser", side},
                               {"loserIsPlayer", character->isPlayer},
                               {"isDemo", isDemo},
                               {"isTutorial", isTutorial},
                               {"scene", sceneIndex_}});
}

void ManagerGameplay::GetEverythingReady() {
    leftCharacter.reset();
    rightCharacter.reset();
    player.reset();
    rightPlayer.reset();
    ai.reset();
    roundEnded_ = false;
    roundStart_ = Time::time();

    const int index = ManagerScene::instance ? ManagerScene::instance->currentSceneIndex : Engine::Get().activeSceneIndex();
    sceneIndex_ = index;
    if (index <= kStartScene) return;

    // Stops a countdown carried over from the last arena, so this round's wait starts from the
    // full delay.
    isReadyForNextArena = false;
    timer = nextArenaDelay;

    Engine& eng = Engine::Get();
    if (index == kCustomizationArena) {
        GameObject* spawn = eng.Find(Names::Object::SpawnPoint);
        if (!spawn) Log::Warn("The customization arena has no \"Spawn Point\"; the fighter stands at the origin");
        const Vec2 at = spawn ? spawn->transform.position() : Vec2{0, 0};
        if (Character* c = BuildCharacter(true, at)) c->isCustomizeable = true;
        return;
    }

    // Half the distance between the fighters: 1.5 puts them at -1.5 and 1.5. PlaceProps uses the
    // same value to stay clear of them or between them.
    const float d = Random::Range(1.0f, 2.0f);
    GameObject* surface = eng.Find(Names::Object::Surface);
    if (!surface) Log::Warn("Arena %d has no \"Surface\"; the fighters stand at height 0", index);
    const float y = surface ? surface->transform.position().y : 0.0f;
    // The left fighter goes first because building the player's fighter records the random
    // equipment that a copycat opponent on the right copies.
    leftCharacter = BuildCharacter(!isDemo, {-d, y});
    rightCharacter = BuildCharacter(false, {d, y});
    if (ManagerData::destructibles()) PlaceProps(d, y);
}

void ManagerGameplay::PlaceProps(float d, float y) {
    ManagerContent* content = ManagerContent::instance;
    if (!content) return;
    std::vector<const GameObject*> templates;
    for (const auto& entry : content->destructibles) {
        if (!entry.isUnlocked) continue;
        if (const GameObject* t = entry.template_.get()) templates.push_back(t);
        else Log::Dev("Prop '%s' has no template; it is left out", entry.unlockName.c_str());
    }
    // The draw below needs at least one template to choose from.
    if (templates.empty()) return;

    const float height = y + 0.1f;
    const int count = static_cast<int>(templates.size());
    Engine& eng = Engine::Get();
    // Range(0, 2) gives 0 or 1, so each try places a prop half of the time. The position comes as
    // a function so that its random number is drawn last, and not at all when nothing is placed.
    auto chance = [&](auto drawX) {
        if (Random::Range(0, 2) != 1) return;
        const GameObject* t = templates[static_cast<size_t>(Random::Range(0, count))];
        const float x = drawX();
        eng.Instantiate(t, Vec2{x, height}, 0);
    };
    // Up to four props: one behind each fighter and two between them. With d at 1.5 the outer ones
    // land from -4.5 to -2.5 and from 2.5 to 4.5. The inner two are drawn independently and may
    // overlap.
    chance([&] { return -d - Random::Range(1.0f, 3.0f); });
    chance([&] { return d + Random::Range(1.0f, 3.0f); });
    chance([&] { return Random::Range(-d, d); });
    chance([&] { return Random::Range(-d, d); });
}
