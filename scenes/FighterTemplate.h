#pragma once
// The fighter template: the jointed doll every fighter is copied from (the catalogue's
// `characterTemplate`). The skeleton comes from content/fighter/skeleton.json; a built-in copy of
// the same doll stands in when the file is missing or broken.
#include <string>
#include <vector>

#include "engine/core/Engine.h"

struct FighterSkeleton {
    struct Shape {
        std::string type = "box"; // box (center, size, angle), capsule (a, b, radius), circle (center, radius)
        vm::Vec2 center, size{0.1f, 0.1f}, a, b;
        float radius = 0.05f, angle = 0;
    };
    struct Part {
        std::string field;       // the Character field, e.g. "backHand"
        std::string name;        // object name, e.g. "B Hand"
        std::string parentField; // "" for the hips
        vm::Vec2 position;       // the joint's pivot in the parent's frame
        float rotation = 0;
        Shape collider;
        float mass = 1;
        int order = 0;       // draw order of its picture
        int cracksOrder = 0; // draw order of its cracks overlay
        bool hasLimits = false;
        float lower = 0, upper = 0; // degrees, child against parent, facing right
    };
    struct Layer {
        std::string slot, layer, object, partField;
        int order = 0;
    };
    struct Spot {
        std::string parentField, object;
        vm::Vec2 position;
        float rotation = 0, scale = 1;
        int order = 0;
    };
    std::vector<Part> parts;
    std::vector<Layer> layers;
    std::vector<Spot> gems;
    std::string gemPicture = "Gem Spot";
    Spot mount;      // under each hand
    Spot meleeSpawn; // stowed melee weapon holder

    const Part* Find(const std::string& field) const;
    static FighterSkeleton BuiltIn();
    // Reads the file; falls back to BuiltIn() with a log line when it is missing or unusable.
    static FighterSkeleton Load(const std::string& path);
    bool Valid(std::string* why) const; // 17 parts with known fields and parents, and their spots
};

// The template root, built once per engine and then reused.
vm::GameObject* BuildFighterTemplate();
// A fresh template from a given skeleton (tests, tools).
vm::GameObject* BuildFighterTemplate(const FighterSkeleton& skeleton);
