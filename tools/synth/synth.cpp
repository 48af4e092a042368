// holdline_synth: renders the game's music loop and sound effects from code, so that every sound the game
// plays is built from this file. The build runs it; nothing here is sampled or recorded.
//
//     holdline_synth OUTDIR       writes OUTDIR/<name>.wav for every sound below
//
// Output: 16-bit PCM mono WAV at 44100 Hz. The noise generator has a fixed seed, so the same source gives
// the same files byte for byte.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;  // samples per second
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

using Buffer = std::vector<float>;

int samples(double seconds) {
    return static_cast<int>(std::lround(seconds * kRate));
}

// ---- sources ----

// xorshift32 white noise in -1..1.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t state_;
};

// Phase-accumulating oscillator; the frequency may change every sample.
class Osc {
public:
    enum class Wave { Sine, Triangle, Saw, Square };
    explicit Osc(Wave wave, double phase = 0) : wave_(wave), phase_(phase) {}
    float next(double hz) {
        double p = phase_;
        phase_ += hz / kRate;
        phase_ -= std::floor(phase_);
        switch (wave_) {
            case Wave::Sine:
                return static_cast<float>(std::sin(kTwoPi * p));
            case Wave::Triangle:
                return static_cast<float>(4 * std::fabs(p - 0.5) - 1);
            case Wave::Saw:
                return static_cast<float>(2 * p - 1);
            case Wave::Square:
                return p < 0.5 ? 0.8f : -0.8f;
        }
        return 0;
    }

private:
    Wave wave_;
    double phase_;
};

// ---- filters ----

// Chamberlin state-variable filter: low-, band- and high-pass outputs; cutoff in Hz, q >= 0.5.
class Svf {
public:
    struct Out {
        float low, band, high;
    };
    Out next(float in, double cutoff_hz, double q) {
        double f = 2 * std::sin(kPi * std::clamp(cutoff_hz, 20.0, kRate / 6.0) / kRate);
        double damp = 1 / std::max(q, 0.5);
        low_ += f * band_;
        double high = in - low_ - damp * band_;
        band_ += f * high;
        return {static_cast<float>(low_), static_cast<float>(band_), static_cast<float>(high)};
    }

private:
    double low_ = 0, band_ = 0;
};

// One-pole low-pass, cutoff in Hz.
class OnePole {
public:
    float next(float in, double cutoff_hz) {
        double a = 1 - std::exp(-kTwoPi * cutoff_hz / kRate);
        y_ += a * (in - y_);
        return static_cast<float>(y_);
    }

private:
    double y_ = 0;
};

// ---- envelopes ----

// Exponential decay: 1 at t = 0, 1/e after `tau` seconds.
double decay(double t, double tau) {
    return t < 0 ? 0 : std::exp(-t / tau);
}

// Linear attack, then exponential decay.
double pluck(double t, double attack, double tau) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return decay(t - attack, tau);
}

// Attack, hold at 1, release to 0 over `release`; total length attack + hold + release.
double ahr(double t, double attack, double hold, double release) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    if (t < attack + hold) return 1;
    double r = t - attack - hold;
    return r < release ? 1 - r / release : 0;
}

double note_hz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// ---- mixing ----

void add(Buffer& into, const Buffer& sound, int at, float gain) {
    for (size_t i = 0; i < sound.size(); ++i) {
        size_t k = static_cast<size_t>(at) + i;
        if (k >= into.size()) break;
        into[k] += sound[i] * gain;
    }
}

// Adds into a loop: what runs past the end wraps around to the start, so the loop joins without a click.
void add_wrapped(Buffer& loop, const Buffer& sound, int at, float gain) {
    for (size_t i = 0; i < sound.size(); ++i)
        loop[(static_cast<size_t>(at) + i) % loop.size()] += sound[i] * gain;
}

void normalise(Buffer& b, float peak) {
    float m = 0;
    for (float s : b) m = std::max(m, std::fabs(s));
    if (m <= 0) return;
    for (float& s : b) s *= peak / m;
}

// Short linear fades against clicks at the ends of a one-shot effect.
void fade_ends(Buffer& b, double in_seconds, double out_seconds) {
    int in = std::min<int>(samples(in_seconds), static_cast<int>(b.size()));
    int out = std::min<int>(samples(out_seconds), static_cast<int>(b.size()));
    for (int i = 0; i < in; ++i) b[i] *= static_cast<float>(i) / in;
    for (int i = 0; i < out; ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / out;
}

Buffer render(double seconds, const std::function<float(double t)>& f) {
    Buffer b(samples(seconds));
    for (size_t i = 0; i < b.size(); ++i) b[i] = f(static_cast<double>(i) / kRate);
    return b;
}

// ---- drums and instruments of the music ----

Buffer kick() {
    Osc body(Osc::Wave::Sine);
    Noise n(11);
    OnePole click_lp;
    return render(0.45, [&](double t) {
        double hz = 48 + 110 * std::exp(-t / 0.035);
        float s = body.next(hz) * static_cast<float>(decay(t, 0.16));
        s += click_lp.next(n.next(), 3000) * static_cast<float>(decay(t, 0.006)) * 0.6f;
        return std::tanh(1.6f * s);
    });
}

Buffer snare() {
    Osc tone(Osc::Wave::Triangle);
    Noise n(23);
    Svf f;
    return render(0.3, [&](double t) {
        float noise = f.next(n.next(), 4200, 0.9).band * static_cast<float>(decay(t, 0.07));
        float body = tone.next(190 - 30 * t) * static_cast<float>(decay(t, 0.05));
        return noise * 1.4f + body * 0.5f;
    });
}

Buffer hat(double tau) {
    Noise n(37);
    Svf f;
    return render(tau * 6, [&](double t) {
        return f.next(n.next(), 9000, 0.7).high * static_cast<float>(decay(t, tau));
    });
}

// Warm bass: two detuned saws through a low-pass that closes after the attack.
Buffer bass_note(int midi, double seconds) {
    Osc a(Osc::Wave::Saw), b(Osc::Wave::Saw, 0.37), sub(Osc::Wave::Sine);
    Svf f;
    double hz = note_hz(midi);
    return render(seconds + 0.05, [&](double t) {
        float raw = 0.5f * (a.next(hz) + b.next(hz * 1.004)) + 0.6f * sub.next(hz * 0.5);
        double cutoff = 260 + 900 * decay(t, 0.07);
        return f.next(raw, cutoff, 1.2).low * static_cast<float>(ahr(t, 0.005, seconds - 0.03, 0.05));
    });
}

// Soft pad chord: three detuned saws per note through a gentle low-pass, slow attack and release.
Buffer pad_chord(const std::vector<int>& notes, double seconds) {
    std::vector<Osc> oscs;
    std::vector<double> hz;
    for (int n : notes)
        for (double detune : {0.996, 1.0, 1.005}) {
            oscs.emplace_back(Osc::Wave::Saw, 0.21 * static_cast<double>(oscs.size()));
            hz.push_back(note_hz(n) * detune);
        }
    Svf f;
    return render(seconds + 0.4, [&](double t) {
        float s = 0;
        for (size_t i = 0; i < oscs.size(); ++i) s += oscs[i].next(hz[i]);
        s /= static_cast<float>(oscs.size());
        return f.next(s, 1400, 0.8).low * static_cast<float>(ahr(t, 0.25, seconds - 0.25, 0.4));
    });
}

// Plucked arpeggio and lead voice: triangle with a little square, short decay.
Buffer pluck_note(int midi, double tau, float square_mix) {
    Osc tri(Osc::Wave::Triangle), sq(Osc::Wave::Square);
    Svf f;
    double hz = note_hz(midi);
    return render(tau * 6, [&](double t) {
        double vibrato = 1 + 0.003 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t * 4);
        float s = tri.next(hz * vibrato) + square_mix * sq.next(hz * vibrato);
        return f.next(s, 2500 + 2000 * decay(t, 0.05), 0.9).low * static_cast<float>(pluck(t, 0.004, tau));
    });
}

// ---- the sounds ----

// Play music: 16 bars at 112 beats a minute in A minor (Am F C G), drums, bass, pad and an arpeggio;
// the second half adds a lead tune. Loops seamlessly.
Buffer music() {
    constexpr double kBpm = 112;
    const double beat = 60.0 / kBpm;
    const double eighth = beat / 2, sixteenth = beat / 4;
    constexpr int kBars = 16;
    Buffer loop(samples(kBars * 4 * beat));
    auto at = [&](double seconds) { return samples(seconds); };

    const Buffer k = kick(), s = snare(), closed = hat(0.018), open = hat(0.09);
    // Chords by bar (root for the bass, three pad notes): Am, F, C, G.
    struct Chord {
        int root;
        std::vector<int> pad;
        std::vector<int> arp;
    };
    const std::vector<Chord> chords = {
        {45, {57, 60, 64}, {69, 72, 76, 72}},  // A minor
        {41, {57, 60, 65}, {65, 69, 72, 69}},  // F major
        {48, {55, 60, 64}, {67, 72, 76, 72}},  // C major
        {43, {55, 59, 62}, {67, 71, 74, 71}},  // G major
    };
    // Lead tune for bars 9..16: (bar, sixteenth within the bar, midi note, length in sixteenths).
    struct Note {
        int bar, step, midi, len;
    };
    const std::vector<Note> tune = {
        {8, 0, 76, 4},   {8, 4, 74, 2},  {8, 6, 72, 2},   {8, 8, 69, 6},   {8, 14, 72, 2},  {9, 0, 72, 4},
        {9, 4, 69, 4},   {9, 8, 65, 8},  {10, 0, 67, 4},  {10, 4, 72, 2},  {10, 6, 74, 2},  {10, 8, 76, 6},
        {10, 14, 74, 2}, {11, 0, 74, 8}, {11, 8, 71, 4},  {11, 12, 67, 4}, {12, 0, 76, 4},  {12, 4, 79, 2},
        {12, 6, 76, 2},  {12, 8, 74, 4}, {12, 12, 72, 4}, {13, 0, 72, 4},  {13, 4, 74, 4},  {13, 8, 69, 8},
        {14, 0, 67, 2},  {14, 2, 69, 2}, {14, 4, 72, 4},  {14, 8, 76, 4},  {14, 12, 74, 4}, {15, 0, 71, 8},
        {15, 8, 69, 8},
    };

    for (int bar = 0; bar < kBars; ++bar) {
        const double t0 = bar * 4 * beat;
        const Chord& c = chords[bar % 4];
        const bool fill = bar % 4 == 3;
        // Drums: kick on 1 and 3 and the "and" of 3 on every other bar, snare on 2 and 4, eighth hats.
        add_wrapped(loop, k, at(t0), 0.95f);
        add_wrapped(loop, k, at(t0 + 2 * beat), 0.95f);
        if (bar % 2 == 1) add_wrapped(loop, k, at(t0 + 2 * beat + eighth), 0.7f);
        add_wrapped(loop, s, at(t0 + beat), 0.55f);
        add_wrapped(loop, s, at(t0 + 3 * beat), 0.55f);
        if (fill) {
            add_wrapped(loop, s, at(t0 + 3 * beat + 2 * sixteenth), 0.3f);
            add_wrapped(loop, s, at(t0 + 3 * beat + 3 * sixteenth), 0.4f);
        }
        for (int e = 0; e < 8; ++e) {
            const bool last_off = e == 7;
            add_wrapped(loop, last_off ? open : closed, at(t0 + e * eighth), e % 2 ? 0.09f : 0.05f);
        }
        // Bass: root in eighths, up an octave on the offbeat of beat 4.
        for (int e = 0; e < 8; ++e) {
            int midi = c.root + (e == 7 ? 12 : 0);
            add_wrapped(loop, bass_note(midi, eighth * 0.85), at(t0 + e * eighth), e % 2 ? 0.28f : 0.36f);
        }
        // Pad: the chord over the whole bar.
        add_wrapped(loop, pad_chord(c.pad, 4 * beat), at(t0), 0.16f);
        // Arpeggio in sixteenths, quieter under the lead.
        const float arp_gain = bar < 8 ? 0.11f : 0.07f;
        for (int st = 0; st < 16; ++st)
            add_wrapped(loop, pluck_note(c.arp[st % 4], 0.08, 0.15f), at(t0 + st * sixteenth),
                        arp_gain * (st % 4 == 0 ? 1.0f : 0.7f));
    }
    for (const Note& n : tune) {
        const double start = n.bar * 4 * beat + n.step * sixteenth;
        add_wrapped(loop, pluck_note(n.midi, 0.12 + 0.05 * n.len, 0.35f), at(start), 0.22f);
        // A quiet echo a dotted eighth later.
        add_wrapped(loop, pluck_note(n.midi, 0.12 + 0.05 * n.len, 0.35f), at(start + 3 * sixteenth), 0.07f);
    }
    // Gentle master low-pass (run twice around the loop so the filter state joins at the seam).
    OnePole master;
    for (int pass = 0; pass < 2; ++pass)
        for (float& x : loop) {
            float y = master.next(x, 9000);
            if (pass == 1) x = std::tanh(y * 1.1f);
        }
    normalise(loop, 0.89f);
    return loop;
}

// A protester is hit: a dull body thump, a slap and a short grunt.
Buffer protester_hit() {
    Osc thump(Osc::Wave::Sine), voice(Osc::Wave::Saw);
    Noise n(101);
    Svf slap, formant1, formant2;
    Buffer b = render(0.4, [&](double t) {
        float s = thump.next(55 + 120 * std::exp(-t / 0.03)) * static_cast<float>(decay(t, 0.07));
        s += slap.next(n.next(), 1800, 0.8).low * static_cast<float>(decay(t, 0.018)) * 0.9f;
        double pitch = 150 - 50 * t;
        float v = voice.next(pitch);
        float grunt = formant1.next(v, 650, 4).band + 0.6f * formant2.next(v, 1100, 5).band;
        s += grunt * static_cast<float>(ahr(t - 0.02, 0.02, 0.08, 0.15)) * 0.8f;
        return s;
    });
    fade_ends(b, 0.001, 0.03);
    normalise(b, 0.8f);
    return b;
}

// The baton swings: a band of noise sweeping up and down, louder in the middle of the swing.
Buffer baton_swing() {
    Noise n(202);
    Svf f;
    constexpr double kLength = 0.32;
    Buffer b = render(kLength, [&](double t) {
        double x = t / kLength;
        double centre = 500 + 2200 * std::sin(kPi * x);
        double env = std::pow(std::sin(kPi * std::min(1.0, x * 1.15)), 2);
        return f.next(n.next(), centre, 2.5).band * static_cast<float>(env);
    });
    fade_ends(b, 0.002, 0.02);
    normalise(b, 0.7f);
    return b;
}

// The shotgun fires: a sharp crack, a low boom and a rumbling tail, then the pump racks twice.
Buffer shotgun_shot() {
    Osc boom(Osc::Wave::Sine);
    Noise n(303), click_noise(304);
    Svf crack, tail, rack;
    Buffer b = render(0.95, [&](double t) {
        float noise = n.next();
        float s = crack.next(noise, 5000, 0.7).high * static_cast<float>(decay(t, 0.012)) * 1.2f;
        s += boom.next(38 + 70 * std::exp(-t / 0.05)) * static_cast<float>(decay(t, 0.16)) * 0.9f;
        s += tail.next(noise, 700, 0.7).low * static_cast<float>(decay(t, 0.22)) * 1.3f;
        // Pump: two short clacks at 0.55 s and 0.68 s.
        float c = click_noise.next();
        for (double at : {0.55, 0.68}) {
            if (t >= at && t < at + 0.05)
                s += rack.next(c, 2600, 3).band * static_cast<float>(decay(t - at, 0.008)) * 1.5f;
        }
        return std::tanh(1.5f * s);
    });
    fade_ends(b, 0.0005, 0.05);
    normalise(b, 0.85f);
    return b;
}

// A smoke grenade lands (a metal clunk and a small bounce) and starts hissing out its smoke.
Buffer grenade_smoke() {
    Osc thud(Osc::Wave::Sine);
    std::vector<Osc> ring(3, Osc(Osc::Wave::Sine));
    const double partials[3] = {523, 1187, 1931};
    Noise n(404);
    Svf hiss, hiss_low;
    OnePole hiss_top, flutter_lp;
    Noise flutter(405);
    Buffer b = render(2.6, [&](double t) {
        float s = 0;
        for (double at : {0.0, 0.19}) {
            double dt = t - at;
            if (dt < 0) continue;
            float gain = at == 0 ? 1.0f : 0.45f;
            float metal = 0;
            for (int i = 0; i < 3; ++i)
                metal += ring[i].next(partials[i]) * static_cast<float>(decay(dt, 0.09 / (i + 1)));
            s += gain * (0.35f * metal +
                         thud.next(70 + 90 * std::exp(-dt / 0.02)) * static_cast<float>(decay(dt, 0.05)));
        }
        float w = n.next();
        float h = hiss_top.next(
            hiss.next(w, 2500, 0.7).high * 0.45f + hiss_low.next(w, 1200, 1.5).band * 0.7f, 7000);
        double swell = ahr(t - 0.3, 0.25, 1.0, 1.0);
        double wobble = 0.8 + 0.4 * flutter_lp.next(flutter.next(), 6) * 8;
        s += h * static_cast<float>(swell * std::clamp(wobble, 0.4, 1.2)) * 0.55f;
        return s;
    });
    fade_ends(b, 0.0005, 0.1);
    normalise(b, 0.75f);
    return b;
}

// A weapon is picked up: a bright rising A major arpeggio with a ringing top note.
Buffer pickup() {
    const int notes[4] = {76, 81, 85, 88};
    Buffer b(samples(0.55));
    for (int i = 0; i < 4; ++i) {
        Osc tri(Osc::Wave::Triangle), octave(Osc::Wave::Sine);
        double hz = note_hz(notes[i]);
        double tau = i == 3 ? 0.16 : 0.06;
        Buffer note = render(0.07 * (3 - i) + 0.3, [&](double t) {
            return (tri.next(hz) + 0.35f * octave.next(hz * 2)) * static_cast<float>(pluck(t, 0.003, tau));
        });
        add(b, note, samples(0.065 * i), 1.0f);
    }
    fade_ends(b, 0.001, 0.04);
    normalise(b, 0.7f);
    return b;
}

// ---- output ----

bool write_wav(const std::filesystem::path& file, const Buffer& b) {
    std::ofstream out(file, std::ios::binary);
    if (!out) return false;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](uint16_t v) {
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>(v >> 8));
    };
    const uint32_t data_bytes = static_cast<uint32_t>(b.size() * 2);
    out.write("RIFF", 4);
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    for (float s : b) {
        long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        u16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: holdline_synth OUTDIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "holdline_synth: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    const std::pair<const char*, Buffer (*)()> sounds[] = {
        {"music", music},
        {"protester_hit", protester_hit},
        {"baton_swing", baton_swing},
        {"shotgun_shot", shotgun_shot},
        {"grenade_smoke", grenade_smoke},
        {"pickup", pickup},
    };
    for (const auto& [name, make] : sounds) {
        const std::filesystem::path file = dir / (std::string(name) + ".wav");
        if (!write_wav(file, make())) {
            std::fprintf(stderr, "holdline_synth: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
