// The global hit-bit pool: 128 bits that the characters' swings hold while they last, so that one
// swing or projectile hits a victim once. Victims AND what they remember with it each step.
#pragma once

class SlotBitset;

// The pool, made with all 128 bits free on first use.
SlotBitset& GetHitBitPool();
