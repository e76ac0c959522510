/*
 * Builds a drawable's sort key, looking up the layer's rank again only when the layer name or the
 * layer table's version has changed.
 */
#include "engine/render/Renderable.h"

#include "engine/core/GameObject.h"
#include "engine/render/SortingLayers.h"

namespace vm {

DrawKey Renderable::Key(BlendMode blend) const {
    // A negative rank means nothing is cached yet.
    if (rank_ < 0 || rankVersion_ != SortingLayers::Version() || rankName_ != sortingLayerName) {
        rank_ = SortingLayers::Rank(sortingLayerName);
        rankVersion_ = SortingLayers::Version();
        rankName_ = sortingLayerName;
    }
    DrawKey k;
    k.layer = rank_;
    k.order = sortingOrder;
    k.blend = blend;
    k.source = ObjRef(gameObject());
    return k;
}

} // namespace vm
