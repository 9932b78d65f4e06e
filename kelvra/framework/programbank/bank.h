// The program bank: for each of `count` programs its own copy of the values of `controls`,
// as normalised numbers. Selecting a program stores the current values into the program
// being left and loads the chosen program's values into the parameters.
//
// Block written by Save and read by Load (little-endian):
//
//   offset  size            content
//   0       4               "PB01"
//   4       8 each, count×n the stored values, program 0 first, controls in bank order; each
//                           the binary64 pattern of a value in [0, 1]
//
// With 4 programs over 9 controls the block is 292 bytes. Hosts keep it in projects: the
// layout never changes.
//
// Threads. Select may run on the audio thread: it takes no lock and allocates nothing. Save
// and Load run on the thread that saves or restores state; Load never writes into the live
// slot set but installs a new one with one atomic store, so a concurrent Select or Save works
// on either set completely. Two Selects at the same time are not serialised.
//
// Freeing superseded slot sets. Select, Save and Stored announce themselves in `readers` (one
// atomic counter) before they load `slots` and leave after their last use of the set; all
// these operations are sequentially consistent. A set replaced by Load's exchange can only be
// held by a reader whose increment came before that exchange; so once Load, after the
// exchange, sees `readers` at 0, no reader holds any set replaced so far. Load then frees the
// set it replaced and the one kept from before. If readers are busy it keeps the set as
// `retired` for a later Load; only when a set is retired already does it wait (yielding)
// until it sees `readers` at 0. Each reader holds the counter for one short call, so that wait
// ends as soon as the calls in flight have returned (a host has one audio thread and one
// main thread; readers never overlap without pause). So besides the live set at most one
// superseded set is kept, nothing is freed while held, and the destructor frees the rest (no
// reader may run then). The audio thread never waits and never frees.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kelvra/base/error.h"
#include "kelvra/framework/param/parameter.h"
#include "kelvra/framework/state/bytes.h"

namespace kelvra::framework::programbank {

inline const Error ErrInvalidState = Error::New("invalid program bank state");

inline constexpr char blockMagic[] = {'P', 'B', '0', '1'};
inline constexpr std::size_t blockMagicSize = 4;

// Normalised default of a control in a program.
using DefaultFunc = std::function<double(std::int32_t program, std::int32_t control)>;

class Bank {
public:
    Bank(const Bank&) = delete;
    Bank& operator=(const Bank&) = delete;
    ~Bank();

    // The program-change parameter whose shown program wins over the last selected index;
    // null unbinds. The parameter must stay alive while bound (the reverb binds one of its
    // own registry, which lives as long as the bank).
    void BindSelector(param::Parameter* selector) noexcept;

    // [any thread, audio included] Stores the current values into the program being left
    // (the selector's program, else the last index selected) and loads program `index` into
    // the controls. An index outside [0, count) or equal to the program being left does
    // nothing.
    void Select(std::int32_t index) noexcept;

    // Writes the block in one write; fewer bytes accepted is ErrShortWrite.
    Error Save(state::ByteWriter& sink) const;
    // Reads the block from the rest of the source (at most one byte beyond it). No data:
    // success, nothing changes. Wrong length, magic or a value outside [0, 1] (NaN
    // included): ErrInvalidState, nothing changes. Otherwise the values replace the stored
    // ones; the parameters keep their values until the next Select.
    Error Load(state::ByteReader& source);

    std::int32_t Count() const noexcept { return count; }
    std::size_t ControlCount() const noexcept { return controls.size(); }
    // 4 + 8 × count × controls.
    std::size_t BlockSize() const noexcept { return blockMagicSize + 8 * cells; }
    // The last index passed to Select (0 at creation).
    std::int32_t Active() const noexcept { return active.load(); }
    // A stored value; 0 outside the bank.
    double Stored(std::int32_t program, std::size_t control) const noexcept;

private:
    struct slotValues {
        explicit slotValues(std::size_t cells) : values(new std::atomic<std::uint64_t>[cells]()) {}
        std::atomic<std::uint64_t> revision{0};                // odd while Select stores values
        std::unique_ptr<std::atomic<std::uint64_t>[]> values;  // program p, control c at c + n p
    };
    // Holds `readers` up for the duration of one use of a slot set.
    class readHold;

    Bank(std::vector<std::shared_ptr<param::Parameter>> controls, std::int32_t count);
    void install(slotValues* fresh);

    friend std::unique_ptr<Bank> New(std::vector<std::shared_ptr<param::Parameter>> controls, std::int32_t count,
                                     const DefaultFunc& defaultValue);

    const std::vector<std::shared_ptr<param::Parameter>> controls;
    const std::int32_t count;
    const std::size_t cells;
    std::atomic<param::Parameter*> selector{nullptr};
    std::atomic<std::int32_t> active{0};
    std::atomic<slotValues*> slots{nullptr};

    mutable std::atomic<std::uint32_t> readers{0};
    std::mutex loadMu;              // serialises Loads
    slotValues* retired = nullptr;  // replaced, maybe still held; guarded by loadMu
};

// A bank over the controls (non-null, in bank order) with `count` programs (≥ 0), every cell
// filled with defaultValue(program, control): a non-finite default becomes the control's own
// default, a finite one is clamped to [0, 1], so every bank saves a block it can load.
// Null controls or a negative count are programming errors and throw Panic.
std::unique_ptr<Bank> New(std::vector<std::shared_ptr<param::Parameter>> controls, std::int32_t count,
                          const DefaultFunc& defaultValue);

}  // namespace kelvra::framework::programbank
