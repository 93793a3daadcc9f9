// Parsing --map, finding channels by name, and the guesses from the names captures usually carry.
#include "core/replay/channel_mapping.h"

#include "core/replay/reader_text.h"

#include <algorithm>
#include <cctype>

namespace
{
// Turns the text of a mapping into one capture channel per role, and back into text. parseMapping
// collects channel names and notes without knowing the capture. resolveMapping then looks those
// names up, guesses the roles still open from the channels' leaf names, and drops or refuses a
// chip's set of lines that stays incomplete. The order matters: named channels are claimed first,
// so that a guess cannot take them. Tables here are indexed by the Role's number, so their entries
// must keep the order of Role.
constexpr std::array<std::string_view, RoleCount> RoleNames{"clk", "din", "load", "scl", "sda", "blink"};

// The bench's own signal names, then the names the lines usually carry; all lower case, matched
// against a channel's leaf name.
struct RoleGuesses {
    // Tried before `usual`: one free channel with this name settles the role even when others
    // carry a usual name.
    std::string_view bench;
    // Shorter lists leave empty views at the end, which guess() skips. LOAD's list fills all 14
    // places, so a longer one needs a larger array.
    std::array<std::string_view, 14> usual;
};
constexpr std::array<RoleGuesses, RoleCount> Guesses{{
    {"spi_clk", {"clk", "sck", "sclk", "spi_sck", "spi_sclk", "serial_clk"}},
    {"spi_din", {"din", "mosi", "sdi", "copi", "si", "spi_mosi", "spi_sdi", "serial_in"}},
    {"spi_cs",
     {"load", "cs", "ncs", "cs_n", "csn", "n_cs", "cs0", "ss", "nss", "ss_n", "le", "latch", "spi_ss", "spi_cs_n"}},
    {"i2c_scl", {"scl", "i2c_clk", "scl0", "scl1"}},
    {"i2c_sda", {"sda", "i2c_data", "sda0", "sda1"}},
    {"blink", {"blink", "blink_n", "nblink"}},
}};

// The sigrok decoder options a pasted line may carry that the replay leaves aside: the chips take
// each bit on the rising clock, most significant first, whatever the analyser was told.
constexpr std::array<std::string_view, 7> SigrokOptions{"miso",     "cpol",           "cpha",       "bitorder",
                                                        "wordsize", "address_format", "cs_polarity"};

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char of a non-ASCII name can have.
std::string lower(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// "top.u1.clk" gives "clk"; a name without a dot is its own leaf. The result is a view into
// `name`, so the text must outlive it.
std::string_view leafOf(std::string_view name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// Accepts the role names and the aliases mosi, cs and le, in any case. The wider lists in Guesses
// are for channel names and do not count here: "sck=D0" names no role.
std::optional<Role> roleOf(std::string_view key)
{
    const std::string k = lower(key);
    if (k == "mosi")
        return Role::Din;
    if (k == "cs" || k == "le")
        return Role::Load;
    for (Role r : AllRoles)
        if (RoleNames[size_t(r)] == k)
            return r;
    return std::nullopt;
}

// Empty parts are kept, so "a,,b" gives "a", "" and "b", and an empty text gives one empty part.
// parseMapping relies on this to refuse a stray comma. The parts are views into `text`.
std::vector<std::string_view> split(std::string_view text, char by)
{
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(by, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// The channels whose full name, else whose leaf name, is `name` (case-insensitive).
std::vector<uint32_t> channelsNamed(std::string_view name, std::span<const CaptureChannel> channels)
{
    const std::string wanted = lower(name);
    std::vector<uint32_t> full, leaf;
    for (uint32_t i = 0; i < channels.size(); ++i) {
        const std::string n = lower(channels[i].name);
        if (n == wanted)
            full.push_back(i);
        else if (lower(leafOf(n)) == wanted)
            leaf.push_back(i);
    }
    // A full name wins over leaves: with channels "clk" and "top.clk", asking for "clk" finds the
    // first alone. Without this a top-level channel could not be told from the same leaf in a
    // scope.
    return full.empty() ? leaf : full;
}

// "a, b and c".
std::string joined(const std::vector<std::string> &items, std::string_view last = " and ")
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // Before the last item comes `last`, before the others a comma. Callers that want a plain
        // list pass ", " or "; " as `last`, though the earlier items are still parted by commas.
        if (i)
            text.append(i + 1 == items.size() ? last : ", ");
        text.append(items[i]);
    }
    return text;
}

// The channels a name could be: the first few by name, the rest counted (a capture may hold
// thousands of scopes with a `clk` each).
std::string namesOf(const std::vector<uint32_t> &which, std::span<const CaptureChannel> channels)
{
    // Ten matches give eight names and "2 more"; the count goes in as a last item, so joined()
    // puts "and" before it.
    constexpr size_t Shown = 8;
    std::vector<std::string> names;
    for (size_t i = 0; i < which.size() && i < Shown; ++i)
        names.push_back(channels[which[i]].name);
    if (which.size() > Shown)
        names.push_back(std::to_string(which.size() - Shown) + " more");
    return joined(names);
}

// Several is kept apart from None because the two end differently in resolveMapping: an ambiguous
// role can be an error that lists its candidates, a missing one may just leave the lines out.
enum class Guess { None, One, Several };
struct GuessResult {
    Guess kind = Guess::None;
    std::vector<uint32_t> candidates;
};

// Channels marked in `taken` are passed over. Two free channels with the bench's name make the
// result Several at once; the usual names are not consulted to break the tie.
GuessResult guess(Role role, std::span<const CaptureChannel> channels, const std::vector<bool> &taken)
{
    const RoleGuesses &g = Guesses[size_t(role)];
    auto matching = [&](auto accepts) {
        std::vector<uint32_t> found;
        for (uint32_t i = 0; i < channels.size(); ++i)
            if (!taken[i] && accepts(lower(leafOf(channels[i].name))))
                found.push_back(i);
        return found;
    };
    std::vector<uint32_t> found = matching([&](const std::string &leaf) { return leaf == g.bench; });
    if (found.empty())
        found = matching([&](const std::string &leaf) {
            // The test for an empty entry matters: a channel name that is empty or ends in a dot
            // has an empty leaf, which would otherwise match the unused places of the array.
            return std::any_of(g.usual.begin(), g.usual.end(),
                               [&](std::string_view u) { return !u.empty() && u == leaf; });
        });
    if (found.empty())
        return {};
    return {found.size() == 1 ? Guess::One : Guess::Several, found};
}

// Roles that are of use only together: resolveMapping keeps all of a group's channels or none.
struct Group {
    std::string_view name;
    std::vector<Role> roles;
};
} // namespace

std::string_view roleName(Role role) { return RoleNames[size_t(role)]; }

// An active-high LOAD counts as a request even with no channel named; this picks the wording of
// resolveMapping's last error.
bool MappingRequest::any() const
{
    return std::any_of(names.begin(), names.end(), [](const std::string &n) { return !n.empty(); }) || loadActiveHigh;
}

// Adds to `into` without clearing it, so several texts can build one request, and a role named in
// two of them must agree. On false, `error` is set and `into` may already hold the items before
// the bad one.
bool parseMapping(std::string_view text, MappingRequest &into, std::string &error)
{
    if (text.empty()) {
        error = "--map needs a mapping, as clk=D0,din=D1,load=D2";
        return false;
    }
    for (std::string_view group : split(text, ',')) {
        std::vector<std::string_view> items = split(group, ':');
        // The bench's own decoders stacked on sigrok's in a pasted -P line: what they decode, the
        // replay decodes itself.
        if (!items.empty() && (lower(items.front()) == "kld7140" || lower(items.front()) == "kld7141")) {
            into.notes.push_back(ReaderText::quoted(group)
                                 + " left aside: the replay decodes the chips itself (--drivers gives the chain "
                                   "length)");
            continue;
        }
        // A pasted decoder line starts with the decoder's name.
        if (!items.empty() && items.front().find('=') == std::string_view::npos
            && (lower(items.front()) == "spi" || lower(items.front()) == "i2c"))
            items.erase(items.begin());
        // Starts afresh for each comma group: "load=D2:active-high" is accepted,
        // "load=D2,active-high" is not.
        bool afterLoad = false;
        for (std::string_view item : items) {
            // Checked before the search for '=', since this item has none and would be refused as
            // no ROLE=CHANNEL.
            if (lower(item) == "active-high" || lower(item) == "active_high") {
                if (!afterLoad) {
                    error = "--map: active-high belongs right after load=CHANNEL (as load=D2:active-high)";
                    return false;
                }
                into.loadActiveHigh = true;
                continue;
            }
            // The first '=' divides the item, so "clk=a=b" asks for the channel "a=b". "clk=",
            // "=D0" and the empty item left by a trailing comma are refused.
            const size_t eq = item.find('=');
            if (item.empty() || eq == std::string_view::npos || eq == 0 || eq + 1 == item.size()) {
                error = "--map: " + ReaderText::quoted(item)
                        + " is not ROLE=CHANNEL; the roles are clk, din (mosi), load (cs, le), scl, sda and blink";
                return false;
            }
            const std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
            const std::string k = lower(key);
            // Must come before the SigrokOptions lookup, whose list holds this key too: there the
            // polarity would be noted and left aside instead of applied.
            if (k == "cs_polarity") {
                if (lower(value) == "active-high")
                    into.loadActiveHigh = true;
                else if (lower(value) != "active-low") {
                    error = "--map: cs_polarity is active-low or active-high, not " + ReaderText::quoted(value);
                    return false;
                }
                continue;
            }
            if (std::find(SigrokOptions.begin(), SigrokOptions.end(), k) != SigrokOptions.end()) {
                into.notes.push_back(std::string(item)
                                     + " left aside: the chips take each bit on the rising clock, most significant "
                                       "first, as the replay does");
                // An option between the two breaks the adjacency, so "load=D2:cpol=0:active-high"
                // is refused.
                afterLoad = false;
                continue;
            }
            const std::optional<Role> role = roleOf(key);
            if (!role) {
                error = "--map: " + ReaderText::quoted(key)
                        + " is not a role; the roles are clk, din (mosi), load (cs, le), scl, sda and blink";
                return false;
            }
            // An empty slot means the role was not asked for. Repeating a role with the same
            // channel, case aside, is accepted and the later spelling stays; a different channel
            // is an error.
            std::string &slot = into.names[size_t(*role)];
            if (!slot.empty() && lower(slot) != lower(value)) {
                error = "--map gives " + std::string(roleName(*role)) + " twice: " + ReaderText::quoted(slot) + " and "
                        + ReaderText::quoted(value);
                return false;
            }
            slot = std::string(value);
            afterLoad = *role == Role::Load;
        }
    }
    return true;
}

// Works in three passes: named roles, guesses for the rest, then a check of each group. `ok` is
// set at the very end, and a failed outcome can still hold channels found before the failure, so
// callers must look at `ok` first.
MappingOutcome resolveMapping(const MappingRequest &request, std::span<const CaptureChannel> channels)
{
    MappingOutcome outcome;
    ChannelMapping &m = outcome.mapping;
    m.loadActiveHigh = request.loadActiveHigh;
    outcome.notes = request.notes;
    const std::string list = channelListText(channels);
    // Returns a copy of `outcome` with the error set, so that each failure can leave in one
    // statement and ends with the list of channels to choose from.
    auto fail = [&](std::string why) {
        outcome.ok = false;
        outcome.error = std::move(why) + "\n" + list;
        return outcome;
    };

    std::vector<bool> taken(channels.size(), false);
    for (Role role : AllRoles) {
        const std::string &name = request.names[size_t(role)];
        if (name.empty())
            continue;
        const std::vector<uint32_t> found = channelsNamed(name, channels);
        if (found.empty())
            return fail("--map: the capture has no channel " + ReaderText::quoted(name) + " for "
                        + std::string(roleName(role)));
        // A name that fits several channels is refused rather than settled by position, as the
        // first match could be another scope's line.
        if (found.size() > 1)
            return fail("--map: " + ReaderText::quoted(name) + " for " + std::string(roleName(role)) + " could be "
                        + namesOf(found, channels) + ": give the full name");
        if (taken[found[0]])
            return fail("--map puts two roles on " + channels[found[0]].name);
        m.channel[size_t(role)] = found[0];
        taken[found[0]] = true;
    }

    // Kept beyond the loop because the group check and the BLINK note need the candidates. A role
    // that was named keeps None here.
    std::array<GuessResult, RoleCount> guesses{};
    for (Role role : AllRoles) {
        if (m.has(role))
            continue;
        guesses[size_t(role)] = guess(role, channels, taken);
        if (guesses[size_t(role)].kind == Guess::One) {
            const uint32_t channel = guesses[size_t(role)].candidates[0];
            // Two roles guessing the same channel (a name in both lists) take neither.
            m.channel[size_t(role)] = channel;
            m.guessed[size_t(role)] = true;
        }
    }
    // Named roles cannot meet here, since `taken` parted them and guesses pass over taken
    // channels. Guesses do not mark `taken`, so two of them could share a channel; that ends in an
    // error. `a < b` looks at each pair once.
    for (Role a : AllRoles)
        for (Role b : AllRoles)
            if (a < b && m.has(a) && m.has(b) && m.of(a) == m.of(b))
                return fail("--map puts " + std::string(roleName(a)) + " and " + std::string(roleName(b)) + " on "
                            + channels[m.of(a)].name);

    // BLINK belongs to neither group: it is optional, and finding it alone does not make a capture
    // replayable.
    const std::array<Group, 2> groups{{{"SPI", {Role::Clk, Role::Din, Role::Load}}, {"I2C", {Role::Scl, Role::Sda}}}};
    bool anyComplete = false;
    std::vector<std::string> ambiguousLater;
    for (const Group &g : groups) {
        // A role without a channel lands in one of these: `ambiguous` when several channels fit,
        // `missing` when none does. Both empty means the group is complete.
        std::vector<Role> missing, ambiguous;
        bool asked = false, anyHere = false;
        for (Role r : g.roles) {
            // `asked` looks at the request alone, `anyHere` also at guesses. Incomplete lines the
            // user named are an error; lines merely guessed may be dropped with a note.
            asked |= !request.names[size_t(r)].empty();
            anyHere |= m.has(r);
            if (!m.has(r))
                (guesses[size_t(r)].kind == Guess::Several ? ambiguous : missing).push_back(r);
        }
        if (missing.empty() && ambiguous.empty()) {
            anyComplete = true;
            continue;
        }
        auto rolesText = [](const std::vector<Role> &roles) {
            std::vector<std::string> names;
            for (Role r : roles)
                names.emplace_back(roleName(r));
            return joined(names);
        };
        std::vector<std::string> ambiguities;
        for (Role r : ambiguous)
            ambiguities.push_back(std::string(roleName(r)) + " could be "
                                  + namesOf(guesses[size_t(r)].candidates, channels));
        const std::string ambiguity = joined(ambiguities, "; ");
        if (asked) {
            if (!ambiguous.empty())
                return fail("--map leaves the " + std::string(g.name) + " lines incomplete: " + ambiguity
                            + ". Name each with --map");
            // With `ambiguous` empty and the group incomplete, `missing` has at least one role
            // here, so the message always names something to give.
            return fail("--map names " + std::string(g.name) + " lines but not " + rolesText(missing) + ": give "
                        + rolesText(missing) + "=CHANNEL as well");
        }
        // Fails even when the other group is complete. With one clk, one din and two cs channels,
        // the SPI lines are plainly there and leaving them out would hide them.
        if (anyHere && !ambiguous.empty())
            return fail("the " + std::string(g.name) + " lines cannot be guessed: " + ambiguity
                        + ". Name them with --map");
        // Nothing of this group was found for certain, so the ambiguity is held back: it is told
        // below if no group is complete, and otherwise dropped.
        if (!ambiguous.empty())
            ambiguousLater.push_back(ambiguity);
        if (anyHere) {
            std::vector<std::string> found;
            for (Role r : g.roles)
                if (m.has(r))
                    found.push_back(std::string(roleName(r)) + "=" + channels[m.of(r)].name);
            outcome.notes.push_back("the " + std::string(g.name) + " lines are not replayed: " + joined(found, ", ")
                                    + " found, but no channel for " + rolesText(missing));
        }
        // Clears a partly found group, so that has() is false for its roles and no lone scl, say,
        // is replayed or printed by mappingText.
        for (Role r : g.roles) {
            m.channel[size_t(r)] = ChannelMapping::None;
            m.guessed[size_t(r)] = false;
        }
    }
    // Ambiguities are reported first, since they name channels the user can pick from; the general
    // advice follows when there are none.
    if (!anyComplete) {
        if (!ambiguousLater.empty()) {
            return fail("the chips' lines cannot be guessed: " + joined(ambiguousLater, "; ")
                        + ". Name them with --map");
        }
        return fail(request.any() ? "--map names no complete set of lines: give clk, din and load for the KLD7140, "
                                    "or scl and sda for the KLD7141"
                                  : "no channel could be taken for the chips' lines: name them with --map, as "
                                    "--map clk=D0,din=D1,load=D2 or --map scl=D3,sda=D4");
    }
    if (!m.has(Role::Blink) && guesses[size_t(Role::Blink)].kind == Guess::Several)
        outcome.notes.push_back("BLINK is not compared: it could be "
                                + namesOf(guesses[size_t(Role::Blink)].candidates, channels)
                                + " (name it with --map blink=CHANNEL)");
    // Comes after the groups are settled, so the note depends on the SPI lines that were kept and
    // not on those dropped above.
    if (m.loadActiveHigh && m.spi())
        outcome.notes.push_back("LOAD is taken as active high, as asked: a real KLD7140 takes its frame while LOAD is "
                                "low and latches as it rises, and would not work wired this way");
    outcome.ok = true;
    return outcome;
}

namespace
{
// A channel's leaf name where no other channel has it (case aside), else its full name: the
// shortest name that finds it again.
std::string shortName(uint32_t channel, std::span<const CaptureChannel> channels)
{
    // The leaf is compared with the other channels' full names as well as their leaves, because
    // channelsNamed() prefers a full match. With "clk" and "top.clk", the second must be written
    // in full or it would find the first.
    const std::string &full = channels[channel].name;
    const std::string leaf = lower(leafOf(full));
    for (uint32_t i = 0; i < channels.size(); ++i)
        if (i != channel && (lower(leafOf(channels[i].name)) == leaf || lower(channels[i].name) == leaf))
            return full;
    return std::string(leafOf(full));
}
} // namespace

// Gives, for example, "clk=D0,din=D1,load=D2:active-high", in the order of AllRoles. Roles without
// a channel, or with an index beyond `channels`, are left out. The suffix stands right after
// load's channel because parseMapping accepts it nowhere else.
std::string mappingText(const ChannelMapping &mapping, std::span<const CaptureChannel> channels)
{
    std::string text;
    for (Role r : AllRoles) {
        if (!mapping.has(r) || mapping.of(r) >= channels.size())
            continue;
        if (!text.empty())
            text += ',';
        text.append(roleName(r)).append("=").append(shortName(mapping.of(r), channels));
        if (r == Role::Load && mapping.loadActiveHigh)
            text += ":active-high";
    }
    return text;
}

std::string channelListText(std::span<const CaptureChannel> channels)
{
    // Bounds the error text for captures with very many channels: 70 of them give 64 names and
    // "and 6 more".
    constexpr size_t Shown = 64;
    if (channels.empty())
        return "the capture has no channels";
    std::string text = "the capture's channels: ";
    for (size_t i = 0; i < channels.size() && i < Shown; ++i) {
        if (i)
            text += ", ";
        text += channels[i].name;
    }
    if (channels.size() > Shown)
        text += " and " + std::to_string(channels.size() - Shown) + " more";
    return text;
}
