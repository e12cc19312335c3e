// Makes the dancing figure's twelve joint tracks and its head-angle table.
//
// The figure is a skeleton posed once per key (keys 200 ms apart, an eighth note at
// 150 BPM, key k at 64413 + 200 k ms, so even keys fall on beats). Joint positions come
// from forward kinematics, so every limb keeps its length: arms and spine are chains of
// fixed bones from the hip; legs are two fixed bones from the hip to a planted foot,
// bent outward (the knee found by a two-bone solve, then placed by the same lengths).
// The upper body can turn about the vertical axis through the hip; seen from the front
// that is the only thing that shortens a bone on screen.
//
// Screen space is the 320 x 240 low-res frame, y down. The feet stand below the frame, so
// tracks 8 and 9 hold the x at which each lower leg (knee to foot) crosses y = 240.
//
// usage: dancegen OUTDIR     (writes track_00.txt .. track_11.txt and head_angles.txt)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const double pi_exact = 3.14159265358979323846;
const double two_pi_exact = 2.0 * pi_exact;
const int key_count = 160;

// Bone lengths in low-res pixels.
const double spine_length = 66.0, upper_arm_length = 36.0, forearm_length = 32.0, hand_length = 10.0;
const double thigh_length = 52.0, shin_length = 58.0;
const double floor_y = 262.0;      // the feet's ground line, below the frame
const double stage_x = 160.0;

// Head angles (radians about X and about Y; 2 pi faces the viewer). Positive X looks up,
// negative Y turns the face toward the left of the screen.
const double head_start_x = 6.185795, head_start_y = 5.793096;   // records 0 to 2
const double head_rest_x = 6.710441, head_rest_y = 6.415131;     // record 128 and the end
const double head_min_x = 6.028715, head_max_x = 6.732432;
const double head_min_y = 5.686282, head_max_y = 6.525087;

struct Arm {
    double sh;   // upper arm: 0 hangs down, pi/2 points straight out sideways, pi straight up;
                 // negative crosses in front of the body
    double el;   // forearm turn relative to the upper arm (positive: further outward/up)
    double wr;   // hand turn relative to the forearm
};

struct Pose {
    double hx = 0.0;        // hip x relative to the stage centre
    double drop = 4.0;      // how far the hip sinks below the highest it could stand
    double lean = 0.0;      // upper body roll, positive toward the right of the screen
    double yaw = 0.0;       // upper body turn about the vertical axis
    Arm arm[2] = {{0.25, 0.15, 0.1}, {0.25, 0.15, 0.1}};   // [0]: screen-left, [1]: screen-right
    double fx[2] = {-20.0, 20.0};   // foot x relative to the stage centre
    double lift[2] = {0.0, 0.0};    // foot raised above the ground line
    double hdx = 0.0, hdy = 0.0;    // head: nod (X) and turn (Y) offsets from facing the viewer
};

struct Pt { double x, y; };

struct Joints {
    Pt p[12];                 // tracks 0..7, 10, 11 by index; 8 and 9 unused here
    double cross_x[2];        // lower legs at y = 240
    Pt foot[2];
};

// Arm presets, named from the figure's own view of its two arms.
const Arm arm_down{0.25, 0.15, 0.1};
const Arm arm_hip{0.85, -2.1, -0.3};          // fist on the hip
const Arm arm_out{1.57, 0.0, 0.0};
const Arm up_v{2.55, 0.08, 0.1};
const Arm arm_up{2.85, 0.05, 0.05};
const Arm arm_pump_cocked{1.5, 1.45, 0.3};     // fist at head height, ready to punch up
const Arm arm_cross{-0.45, -0.7, -0.2};       // across the body, low
const Arm arm_point_up{2.3, 0.0, 0.0};
const Arm arm_point_down_across{-0.3, -0.05, 0.0};
const Arm arm_flex{1.45, 1.75, 0.35};

Arm mix(const Arm& a, const Arm& b, double t) {
    return {a.sh + (b.sh - a.sh) * t, a.el + (b.el - a.el) * t, a.wr + (b.wr - a.wr) * t};
}

// Upper-body vector (x, y in the torso's frame, y down) rotated by the lean and turned by
// the yaw; returned relative to the hip, projected to the screen.
Pt body_to_screen(Pt v, const Pose& ps) {
    double c = std::cos(ps.lean), s = std::sin(ps.lean);
    Pt r{v.x * c - v.y * s, v.x * s + v.y * c};
    r.x *= std::cos(ps.yaw);
    return r;
}

Pt dir_of(double ang, int side) {   // side 0: screen-left arm, 1: screen-right arm
    double sx = side == 0 ? -1.0 : 1.0;
    return {sx * std::sin(ang), std::cos(ang)};
}

Joints solve(const Pose& ps) {
    Joints j{};
    const double reach = 0.975 * (thigh_length + shin_length);
    Pt foot[2];
    double hip_y = -1e9;
    for (int i = 0; i < 2; i++) {
        foot[i] = {stage_x + ps.fx[i], floor_y - ps.lift[i]};
        double dx = foot[i].x - (stage_x + ps.hx);
        if (std::fabs(dx) >= reach) {
            std::fprintf(stderr, "dancegen: foot %d out of reach\n", i);
            std::exit(1);
        }
        hip_y = std::max(hip_y, foot[i].y - std::sqrt(reach * reach - dx * dx));
    }
    Pt hip{stage_x + ps.hx, hip_y + ps.drop};
    Pt sp = body_to_screen({0.0, -spine_length}, ps);
    Pt neck{hip.x + sp.x, hip.y + sp.y};
    j.p[0] = neck;
    j.p[1] = hip;
    for (int a = 0; a < 2; a++) {
        const Arm& ar = ps.arm[a];
        // Chain in the torso's frame from the neck, then into screen space.
        Pt d1 = dir_of(ar.sh, a), d2 = dir_of(ar.sh + ar.el, a), d3 = dir_of(ar.sh + ar.el + ar.wr, a);
        Pt e{upper_arm_length * d1.x, upper_arm_length * d1.y};
        Pt w{e.x + forearm_length * d2.x, e.y + forearm_length * d2.y};
        Pt h{w.x + hand_length * d3.x, w.y + hand_length * d3.y};
        // The arm hangs from the neck: offsets are relative to the neck in the torso's frame,
        // which turns with the upper body.
        Pt es = body_to_screen(e, ps), ws = body_to_screen(w, ps), hs = body_to_screen(h, ps);
        j.p[2 + a] = {neck.x + es.x, neck.y + es.y};
        j.p[4 + a] = {neck.x + ws.x, neck.y + ws.y};
        j.p[6 + a] = {neck.x + hs.x, neck.y + hs.y};
    }
    for (int l = 0; l < 2; l++) {
        // Two-bone solve in the frontal plane, knee outward (left leg's knee to the left).
        double dx = foot[l].x - hip.x, dy = foot[l].y - hip.y;
        double d = std::sqrt(dx * dx + dy * dy);
        double ca = (thigh_length * thigh_length + d * d - shin_length * shin_length) / (2.0 * thigh_length * d);
        ca = std::max(-1.0, std::min(1.0, ca));
        double a = std::acos(ca);
        double base = std::atan2(dy, dx);
        // On screen (y down) a positive angle turns clockwise; the left knee goes to
        // the left of the hip-foot line, i.e. clockwise of it when the foot is below.
        double ang = l == 0 ? base + a : base - a;
        Pt knee{hip.x + thigh_length * std::cos(ang), hip.y + thigh_length * std::sin(ang)};
        j.p[10 + l] = knee;
        j.foot[l] = foot[l];
        j.cross_x[l] = knee.x + (foot[l].x - knee.x) * (240.0 - knee.y) / (foot[l].y - knee.y);
    }
    return j;
}

// ---------------------------------------------------------------------------------------
// The choreography, one pose per key. Music landmarks in keys (k = (ms - 64413) / 200):
// drop 22.5; lead phrases from 22.6, 24.2, 29.0, 35.4, 37.1 (to 49.7), 57.9, 61.0, 66.4,
// 69.8 (to 79.3), 83.2, 89.8 (to 100), 100.9, 106.0, 114.5, 120.3 (to the end); palette
// flashes at 133.1, 138.4, 141.5, 143.7, 145.0, 146.3, 147.5, 148.7, 149.7, 150.7.

Pose crouch() {
    Pose p;
    p.drop = 17.0;
    p.fx[0] = -24; p.fx[1] = 24;
    p.arm[0] = arm_cross; p.arm[1] = arm_cross;
    p.hdx = head_start_x - two_pi_exact; p.hdy = head_start_y - two_pi_exact;
    return p;
}

// The drop: a disco point up to the left, the other fist on the hip, the head following
// the pointing hand.
Pose drop_point() {
    Pose p;
    p.hx = -6; p.drop = 3.0; p.lean = -0.12; p.yaw = 0.3;
    p.fx[0] = -38; p.fx[1] = 26;
    p.arm[0] = arm_point_up; p.arm[1] = arm_hip;
    p.hdx = head_start_x - two_pi_exact; p.hdy = head_start_y - two_pi_exact;
    return p;
}

// Step-touch: on the beat the weight lands on one side with the knees bent and both arms
// swing that way; on the offbeat the figure rises through the middle.
Pose step_touch(int k, double size) {
    Pose p;
    int ph = ((k % 4) + 4) % 4;
    if (ph == 1 || ph == 3) {
        p.drop = 3.0;
        p.fx[0] = -20; p.fx[1] = 20;
        p.arm[0] = mix(arm_down, arm_out, 0.25 * size); p.arm[1] = mix(arm_down, arm_out, 0.25 * size);
        p.hdx = 0.06; p.hdy = -0.18;
        return p;
    }
    double s = ph == 2 ? -1.0 : 1.0;   // -1: to the left of the screen
    int lead = s < 0 ? 0 : 1, trail = 1 - lead;
    p.hx = 14 * s * size;
    p.drop = 10.0 + 4.0 * size;
    p.lean = 0.1 * s * size;
    p.fx[lead] = (s < 0 ? -38 : 38) * std::max(0.7, size);
    p.fx[trail] = s < 0 ? -2 : 2;
    p.lift[trail] = 8;
    p.arm[lead] = {1.05 + 0.45 * size, 0.35, 0.2};
    p.arm[trail] = {-0.55 * size, -0.4, -0.1};
    p.hdx = -0.13; p.hdy = s < 0 ? -0.42 : 0.12;
    return p;
}

// Raise the roof: both palms pushed up on the beat as the knees dip, pulled back to head
// height on the offbeat.
Pose raise_roof(int k) {
    Pose p;
    bool beat = k % 2 == 0;
    p.fx[0] = -30; p.fx[1] = 30;
    if (beat) {
        p.drop = 13.0;
        p.arm[0] = {2.45, 0.55, 1.2}; p.arm[1] = {2.45, 0.55, 1.2};
        p.hdx = 0.22; p.hdy = (k % 4 == 0) ? -0.05 : -0.3;
    } else {
        p.drop = 4.0;
        p.arm[0] = {1.25, 1.9, 0.9}; p.arm[1] = {1.25, 1.9, 0.9};
        p.hdx = -0.1; p.hdy = -0.18;
    }
    p.hx = (k % 8 < 4) ? -4 : 4;
    return p;
}

// Fist pumps with body turns: one fist punches up on each beat while the other is cocked;
// every half bar the upper body turns to the other side.
Pose pumps(int k) {
    Pose p;
    bool beat = k % 2 == 0;
    int up = (k / 2) % 2;             // which arm punches on this beat
    double side = (k / 4) % 2 ? 1.0 : -1.0;
    p.fx[0] = -30; p.fx[1] = 30;
    p.yaw = 0.38 * side;
    p.hx = 6 * side;
    p.lean = 0.06 * side;
    if (beat) {
        p.drop = 12.0;
        p.arm[up] = arm_up;
        p.arm[1 - up] = arm_pump_cocked;
        p.hdx = -0.16; p.hdy = side < 0 ? -0.5 : 0.18;
    } else {
        p.drop = 3.0;
        p.arm[0] = arm_pump_cocked; p.arm[1] = arm_pump_cocked;
        p.hdx = 0.05; p.hdy = side < 0 ? -0.38 : 0.1;
    }
    return p;
}

// A hit: both arms up in a V, feet hopping off the ground.
Pose star(double s) {
    Pose p;
    p.hx = 4 * s;
    p.drop = 0.0;
    p.fx[0] = -40; p.fx[1] = 40;
    p.lift[0] = p.lift[1] = 12;
    p.arm[0] = up_v; p.arm[1] = up_v;
    p.lean = 0.05 * s;
    p.hdx = 0.36; p.hdy = s < 0 ? -0.3 : 0.05;
    return p;
}

// Disco point: on the beat one arm points up and out with the hip swung that way, on the
// next beat the same arm points down across the body; the free fist rests on the hip.
Pose disco(int k, int arm) {
    Pose p;
    int ph = ((k % 4) + 4) % 4;
    double s = arm == 0 ? -1.0 : 1.0;
    p.fx[0] = -32; p.fx[1] = 32;
    p.arm[1 - arm] = arm_hip;
    if (ph == 0) {
        p.hx = 12 * s; p.drop = 6.0; p.lean = 0.16 * s;
        p.arm[arm] = arm_point_up;
        p.hdx = 0.2; p.hdy = s < 0 ? -0.56 : 0.2;
    } else if (ph == 2) {
        p.hx = -12 * s; p.drop = 14.0; p.lean = -0.1 * s;
        p.arm[arm] = arm_point_down_across;
        p.hdx = -0.2; p.hdy = s < 0 ? -0.05 : -0.4;
    } else {
        p.hx = 0; p.drop = 8.0;
        p.arm[arm] = {1.0, 0.1, 0.0};
        p.hdx = 0.0; p.hdy = -0.2;
    }
    return p;
}

// Arm wave: arms out to the sides with a ripple running through elbows and wrists from
// one hand to the other on each beat, hips swinging under it.
Pose arm_wave(int k) {
    Pose p;
    int ph = ((k % 4) + 4) % 4;
    p.fx[0] = -30; p.fx[1] = 30;
    if (ph == 1 || ph == 3) {
        p.drop = 5.0;
        p.arm[0] = {1.57, 0.0, 0.0}; p.arm[1] = {1.57, 0.0, 0.0};
        p.hdx = 0.08; p.hdy = -0.15;
        return p;
    }
    double s = ph == 0 ? -1.0 : 1.0;
    p.hx = 10 * s;
    p.lean = 0.08 * s;
    p.drop = 11.0;
    int hi = s < 0 ? 0 : 1;
    p.arm[hi] = {1.75, 0.5, 0.5};
    p.arm[1 - hi] = {1.4, -0.5, -0.5};
    p.hdx = -0.08; p.hdy = s < 0 ? -0.4 : 0.1;
    return p;
}

// Wind-up before the flashes: arms waving overhead from side to side, growing.
Pose wave(int k, double grow) {
    Pose p;
    bool beat = k % 2 == 0;
    double s = (k / 2) % 2 ? 1.0 : -1.0;
    p.fx[0] = -28; p.fx[1] = 28;
    if (beat) {
        p.hx = 10 * s * grow;
        p.lean = 0.2 * s * grow;
        p.drop = 6.0 + 6.0 * grow;
        p.arm[0] = {2.7 + 0.25 * s, 0.3 * s, 0.3 * s};
        p.arm[1] = {2.7 - 0.25 * s, -0.3 * s, -0.3 * s};
        p.hdx = 0.1 + 0.12 * grow; p.hdy = s < 0 ? -0.35 : 0.1;
    } else {
        p.drop = 2.0;
        p.arm[0] = arm_up; p.arm[1] = arm_up;
        p.hdx = 0.12 + 0.1 * grow; p.hdy = -0.12;
    }
    return p;
}

// Flash hits: alternately the star (arms up, hop) and a low punch with the knees bent.
Pose flash_low(double s) {
    Pose p;
    p.hx = 8 * s;
    p.drop = 18.0;
    p.fx[0] = -36; p.fx[1] = 36;
    p.lean = -0.08 * s;
    p.arm[0] = {1.45, 0.55, 0.3}; p.arm[1] = {1.45, 0.55, 0.3};
    p.arm[s < 0 ? 0 : 1] = {1.6, -0.1, 0.0};
    p.hdx = -0.2; p.hdy = s < 0 ? -0.45 : 0.1;
    return p;
}

// Gathered before a jump: knees bent, arms drawn in low, head down.
Pose gather(double drop, double arm_sh) {
    Pose p;
    p.drop = drop;
    p.fx[0] = -32; p.fx[1] = 32;
    p.arm[0] = p.arm[1] = {arm_sh, -0.4, -0.2};
    p.hdx = -0.15; p.hdy = -0.2;
    return p;
}

Pose finale() {
    Pose p;
    p.drop = 2.0;
    p.fx[0] = -34; p.fx[1] = 34;
    p.arm[0] = up_v; p.arm[1] = up_v;
    p.hdx = head_rest_x - two_pi_exact; p.hdy = head_rest_y - two_pi_exact;
    return p;
}

Pose choreo(int k) {
    if (k <= 21) return crouch();
    if (k == 22) {                        // springing up into the drop
        Pose p = crouch();
        p.drop = 12.0;
        p.arm[0] = {0.95, 0.3, 0.1}; p.arm[1] = {0.5, -0.6, -0.2};
        return p;
    }
    if (k <= 25) {
        Pose p = drop_point();
        if (k == 25) { p.drop = 7.0; p.arm[0] = mix(arm_point_up, arm_out, 0.3); }
        return p;
    }
    if (k <= 37) {
        if (k == 29 || k == 35) {         // lead hits: a punch up on the offbeat
            Pose p = step_touch(k, 0.8);
            p.arm[k == 29 ? 1 : 0] = arm_up;  // the arm that swung out on the beat before
            p.hdx = 0.25;
            return p;
        }
        if (k == 37) {                    // getting ready to raise the roof
            Pose p = step_touch(k, 0.9);
            p.arm[0] = p.arm[1] = {1.5, 1.0, 0.6};
            return p;
        }
        return step_touch(k, k < 30 ? 0.6 : 0.9);
    }
    if (k <= 48) return raise_roof(k);     // over the long held lead note
    if (k == 49) {
        Pose p = raise_roof(k);
        p.arm[0] = p.arm[1] = {0.9, 0.6, 0.3};
        return p;
    }
    if (k <= 56) return step_touch(k, 1.0);
    if (k == 57) {                        // rising into the star
        Pose p = step_touch(k, 1.0);
        p.arm[0] = p.arm[1] = {1.6, 0.3, 0.2};
        return p;
    }
    if (k <= 82) {
        if (k == 58 || k == 61 || k == 66 || k == 70) return star(k % 4 == 2 ? -1.0 : 1.0);
        if (k == 59 || k == 62 || k == 67 || k == 71) {
            Pose p = pumps(k);
            p.drop = 9.0;
            return p;
        }
        if (k >= 76 && k <= 79) {         // flex on the held note, turned to the viewer
            Pose p;
            p.fx[0] = -30; p.fx[1] = 30;
            p.arm[0] = arm_flex; p.arm[1] = arm_flex;
            p.drop = k % 2 == 0 ? 12.0 : 5.0;
            p.hdx = k % 2 == 0 ? -0.12 : 0.08; p.hdy = -0.1;
            return p;
        }
        return pumps(k);
    }
    if (k <= 119) {
        if (k == 101 || k == 106 || k == 114) {
            Pose p = star(k == 106 ? -1.0 : 1.0);
            p.arm[0] = arm_out; p.arm[1] = arm_out;
            return p;
        }
        if (k >= 100 && k <= 107) return arm_wave(k);
        return disco(k, k < 100 ? 0 : 1);
    }
    if (k <= 130) return wave(k, std::min(1.0, (k - 119) / 10.0));
    // The flashes: each hit on its nearest key, every one reached from a gathered, low
    // pose so that it lands as a jump or a punch.
    switch (k) {
        case 131: return gather(12.0, 1.3);
        case 132: return gather(20.0, 0.7);
        case 133: return star(-1.0);
        case 134: { Pose p = star(-1.0); p.lift[0] = p.lift[1] = 0; p.drop = 8.0; p.hdx = 0.2; return p; }
        case 135: { Pose p = gather(4.0, 1.6); p.hdx = 0.1; return p; }
        case 136: return gather(14.0, 1.2);
        case 137: return gather(18.0, 0.8);
        case 138: return flash_low(1.0);
        case 139: { Pose p = gather(6.0, 1.7); p.hdx = 0.05; return p; }
        case 140: return gather(17.0, 0.9);
        case 141: return star(1.0);
        case 142: { Pose p = star(1.0); p.lift[0] = p.lift[1] = 0; p.drop = 8.0; p.hdx = 0.2; return p; }
        case 143: return gather(16.0, 1.0);
        case 144: return flash_low(-1.0);
        case 145: return star(-1.0);
        case 146: return flash_low(1.0);
        case 147: return star(1.0);
        case 148: return flash_low(-1.0);
        case 149: { Pose p = star(1.0); p.hdx = head_rest_x - two_pi_exact; p.hdy = head_rest_y - two_pi_exact; return p; }
        case 150: { Pose p = flash_low(1.0); p.arm[0] = arm_out; p.arm[1] = arm_out; return p; }
        default: return finale();
    }
}

// The head: record r applies at key 22 + r. Records 0 to 2 hold the start pose; from
// record 127 (key 149) on the head rests looking up, so its interpolation is still from
// 94413 ms on (keys 149 to 152 all at rest).
void head_table(std::vector<double>& ax, std::vector<double>& ay) {
    ax.assign(131, 0.0);
    ay.assign(131, 0.0);
    for (int r = 0; r < 131; r++) {
        int k = 22 + r;
        Pose p = choreo(k);
        double x = two_pi_exact + p.hdx, y = two_pi_exact + p.hdy;
        if (r <= 2) { x = head_start_x; y = head_start_y; }
        if (r >= 127) { x = head_rest_x; y = head_rest_y; }
        ax[r] = x;
        ay[r] = y;
    }
    // The extremes of the range, each used once where the dance asks for it most.
    ax[133 - 22] = head_max_x;         // first flash: snap up
    ax[120 - 22] = head_min_x;         // deep nod as the long last phrase begins
    ay[84 - 22] = head_min_y;          // disco point, looking after the hand
    ay[74 - 22] = head_max_y;          // fist pumps, turned right
}

// Keys that must keep their pose: the beats and the hits placed off the beat.
bool is_hit(int k) {
    switch (k) {   // beats where one move hands over to the next: these give way
        case 30: case 36: case 38: case 48: case 50: case 56: case 82: case 84: case 108: case 118: case 120:
            return false;
        default: break;
    }
    if (k % 2 == 0) return true;
    switch (k) {
        case 23: case 29: case 35: case 61: case 133: case 145: case 147: case 149: return true;
        default: return false;
    }
}

// Limits how far each arm bone turns from one key to the next. A key off the beat gives
// way to its neighbours (it starts the move earlier or lets a hit linger); where that is
// not enough, the hits give way as well. Works on the bones' directions in the torso's frame.
void limit_arm_turns(std::vector<Pose>& ps, double max_turn, int& compromises) {
    compromises = 0;
    const int n = (int)ps.size();
    for (int pass = 0; pass < 400; pass++) {
        bool changed = false;
        for (int k = 0; k + 1 < n; k++)
            for (int a = 0; a < 2; a++) {
                double A[2][3];
                for (int s = 0; s < 2; s++) {
                    const Arm& r = ps[k + s].arm[a];
                    A[s][0] = r.sh; A[s][1] = r.sh + r.el; A[s][2] = r.sh + r.el + r.wr;
                }
                bool moved = false;
                for (int i = 0; i < 3; i++) {
                    double d = A[1][i] - A[0][i];
                    if (std::fabs(d) <= max_turn + 1e-9) continue;
                    double excess = std::fabs(d) - max_turn, sg = d > 0 ? 1.0 : -1.0;
                    // Hits hold first; if a move squeezed between two hits cannot fit,
                    // the hits give way too.
                    bool strict = pass < 60;
                    bool f0 = strict && is_hit(k), f1 = strict && is_hit(k + 1);
                    double w0 = f0 && !f1 ? 0.0 : (f1 && !f0 ? 1.0 : 0.5);
                    if (!strict && pass == 60) compromises++;
                    A[0][i] += sg * excess * w0;
                    A[1][i] -= sg * excess * (1.0 - w0);
                    moved = true;
                }
                if (moved) {
                    for (int s = 0; s < 2; s++) {
                        Arm& r = ps[k + s].arm[a];
                        r.sh = A[s][0]; r.el = A[s][1] - A[s][0]; r.wr = A[s][2] - A[s][1];
                    }
                    changed = true;
                }
            }
        if (!changed) return;
    }
}

void write_or_die(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dancegen OUTDIR\n");
        return 2;
    }
    std::string dir = argv[1];
    int tr[12][key_count][2];
    bool ok = true;
    double knee_max_y = -1e9, foot_min_y = 1e9;
    std::vector<Pose> poses;
    for (int k = 0; k < key_count; k++) {
        Pose p = choreo(k);
        // Between the drop and the wind-up the figure also travels across the stage, one
        // slow swing to each side, feet and all.
        double travel = 0.0;
        if (k > 26 && k < 122) {
            double u = (k - 26) / 96.0;
            travel = 34.0 * std::sin(2.0 * pi_exact * u) * std::sin(pi_exact * u);
        }
        p.hx += travel;
        p.fx[0] += travel;
        p.fx[1] += travel;
        poses.push_back(p);
    }
    std::vector<Pose> targets = poses;
    int compromises = 0;
    limit_arm_turns(poses, 1.2, compromises);
    {
        double most = 0.0;
        int most_k = 0;
        for (int k = 21; k <= 155; k++)
            if (is_hit(k))
                for (int a = 0; a < 2; a++) {
                    double d = std::fabs(poses[k].arm[a].sh - targets[k].arm[a].sh) +
                               std::fabs(poses[k].arm[a].el - targets[k].arm[a].el);
                    if (std::getenv("DANCE_DEBUG") && d > 0.05) std::fprintf(stderr, "   hit key %d arm %d gave way %.2f rad\n", k, a, d);
                    if (d > most) { most = d; most_k = k; }
                }
        std::printf("dancegen: arm turns limited to 1.2 rad a key; hits gave way at most %.2f rad (key %d)\n", most,
                    most_k);
    }
    for (int k = 0; k < key_count; k++) {
        Joints j = solve(poses[k]);
        for (int t = 0; t < 12; t++) {
            if (t == 8 || t == 9) {
                tr[t][k][0] = (int)std::lround(j.cross_x[t - 8]);
                tr[t][k][1] = 0;
            } else {
                tr[t][k][0] = (int)std::lround(j.p[t].x);
                tr[t][k][1] = (int)std::lround(j.p[t].y);
            }
        }
        knee_max_y = std::max({knee_max_y, j.p[10].y, j.p[11].y});
        foot_min_y = std::min({foot_min_y, j.foot[0].y, j.foot[1].y});
        for (int t = 0; t < 12; t++) {
            int x = tr[t][k][0], y = tr[t][k][1];
            bool bad = x < 4 || x > 319 || ((t != 8 && t != 9) && (y < 10 || y > 224));
            if (bad) {
                std::fprintf(stderr, "dancegen: key %d track %d at (%d, %d) is outside x 4..319, y 10..224\n", k, t,
                             x, y);
                ok = false;
            }
        }
    }
    // Joints are interpolated one by one between keys, so a bone that turns far from one
    // key to the next is drawn short halfway (a turn of a shortens it to cos(a / 2)).
    // Keep every turn between shown keys (21 to 155) moderate.
    {
        const int bones[11][2] = {{0, 1}, {0, 2}, {0, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {1, 10}, {1, 11}, {10, 8}, {11, 9}};
        double worst = 0.0;
        int worst_k = 0, worst_b = 0;
        for (int k = 21; k < 155; k++)
            for (int b = 0; b < 11; b++) {
                auto vec = [&](int kk) {
                    int a = bones[b][0], c = bones[b][1];
                    double ax = tr[a][kk][0], ay = tr[a][kk][1];
                    double cx = tr[c][kk][0], cy = (c == 8 || c == 9) ? 240.0 : tr[c][kk][1];
                    return std::make_pair(cx - ax, cy - ay);
                };
                auto p = vec(k), q = vec(k + 1);
                double ang = std::fabs(std::atan2(p.first * q.second - p.second * q.first,
                                                  p.first * q.first + p.second * q.second));
                if (ang > worst) { worst = ang; worst_k = k; worst_b = b; }
                if (ang > 1.45) {
                    std::fprintf(stderr, "dancegen: bone %d-%d turns %.0f degrees from key %d to %d\n", bones[b][0],
                                 bones[b][1], ang * 180.0 / pi_exact, k, k + 1);
                    ok = false;
                    if (std::getenv("DANCE_DEBUG"))
                        for (int kk = k; kk <= k + 1; kk++)
                            std::fprintf(stderr, "   key %d: lean %.2f yaw %.2f arm0 %.2f %.2f %.2f arm1 %.2f %.2f %.2f\n", kk,
                                         poses[kk].lean, poses[kk].yaw, poses[kk].arm[0].sh, poses[kk].arm[0].el,
                                         poses[kk].arm[0].wr, poses[kk].arm[1].sh, poses[kk].arm[1].el, poses[kk].arm[1].wr);
                }
            }
        std::printf("dancegen: largest turn of a bone between shown keys %.0f degrees (bone %d-%d, key %d)\n",
                    worst * 180.0 / pi_exact, bones[worst_b][0], bones[worst_b][1], worst_k);
    }
    if (!(foot_min_y > 241.0)) {
        std::fprintf(stderr, "dancegen: a foot comes up into the frame (y %.1f)\n", foot_min_y);
        ok = false;
    }
    if (!ok) return 1;

    for (int t = 0; t < 12; t++) {
        std::string s;
        char line[64];
        for (int k = 0; k < key_count; k++) {
            if (t == 8 || t == 9) std::snprintf(line, sizeof line, "%d\n", tr[t][k][0]);
            else std::snprintf(line, sizeof line, "%d %d\n", tr[t][k][0], tr[t][k][1]);
            s += line;
        }
        char name[32];
        std::snprintf(name, sizeof name, "/track_%02d.txt", t);
        write_or_die(dir + name, s);
    }

    std::vector<double> ax, ay;
    head_table(ax, ay);
    std::string s;
    for (int r = 0; r < 131; r++) {
        if (ax[r] < head_min_x || ax[r] > head_max_x || ay[r] < head_min_y || ay[r] > head_max_y) {
            std::fprintf(stderr, "dancegen: head record %d (%.6f, %.6f) outside the angle ranges\n", r, ax[r], ay[r]);
            return 1;
        }
        // Time stamps: informative only (the show places record r at key 22 + r); spread
        // evenly from 68914 to 94826 ms.
        long ts = 68914 + std::lround(r * (94826.0 - 68914.0) / 130.0);
        char line[96];
        std::snprintf(line, sizeof line, "%ld %.6f %.6f\n", ts, ax[r], ay[r]);
        s += line;
    }
    write_or_die(dir + "/head_angles.txt", s);
    std::printf("dancegen: 12 tracks of %d keys, 131 head records; deepest knee y %.1f, highest foot y %.1f\n",
                key_count, knee_max_y, foot_min_y);
    return 0;
}
