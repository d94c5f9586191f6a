/*
 * layer_scratch.h: per-thread scratch slots carved from one zero-filled block.
 *
 * A kernel that runs one work item per thread slot describes the arrays of
 * one slot once, as a layout function that takes them in turn from a
 * cursor:
 *
 *     static void layout(layer_carver *c, my_slot *sl, uint64_t n, uint64_t E)
 *     {
 *         sl->sum = layer_carve<double>(c, n);
 *         layer_graph_carve(c, &sl->lay, n, E);
 *     }
 *
 * layer_slots_bytes runs it on a cursor at 0 to measure one slot, and
 * layer_slots_carve runs it for real for each of T slots. Every array starts on
 * a cache line of its own, and the slots follow each other, so two threads
 * never share a line. The block comes zero-filled from the host's allocator
 * (mxCalloc), which the layering relies on (see hop_layers.h).
 */
#ifndef TOOLBOX_LAYER_SCRATCH_H
#define TOOLBOX_LAYER_SCRATCH_H

#include <stdint.h>

static inline uint64_t layer_round_up64(uint64_t bytes) { return (bytes + 63) & ~(uint64_t)63; }

/* Where the next array goes: an address, or a byte count when measuring. */
struct layer_carver {
    uintptr_t at;
};

/* count elements of X at the cursor; the cursor moves on to the next line. */
template <typename X> static inline X *layer_carve(layer_carver *c, uint64_t count)
{
    X *x = reinterpret_cast<X *>(c->at);
    c->at += (uintptr_t)layer_round_up64(count * sizeof(X));
    return x;
}

/* Bytes of one slot's arrays (a multiple of 64). */
template <typename Slot, typename Layout> static inline uint64_t layer_slot_array_bytes(Layout layout)
{
    Slot measured;
    layer_carver c = {0};
    layout(&c, &measured);
    return (uint64_t)c.at;
}

/* Bytes of the one block that holds T slots and their arrays, alignment
 * slack included. The caller makes sure that T times one slot's bytes
 * fits in 64 bits (one slot's bytes cannot wrap: n*n fits). */
template <typename Slot, typename Layout>
static inline uint64_t layer_slots_bytes(uint64_t T, Layout layout)
{
    return 64 + layer_round_up64(T * sizeof(Slot)) + T * layer_slot_array_bytes<Slot>(layout);
}

/* Carves the block into the slot structures (first) and their arrays;
 * returns the slot array, which lives inside the block. */
template <typename Slot, typename Layout>
static inline Slot *layer_slots_carve(void *block, uint64_t T, Layout layout)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(block);
    at += (64 - (at & 63)) & 63;
    Slot *slots = reinterpret_cast<Slot *>(at);
    layer_carver c = {at + (uintptr_t)layer_round_up64(T * sizeof(Slot))};
    for (uint64_t t = 0; t < T; ++t) layout(&c, &slots[t]);
    return slots;
}

#endif
