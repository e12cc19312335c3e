// Module-part sprites under the module palette: Santa standing (14) and shouting (15),
// the elves (16..21) and the pieces of a burst elf (22..31). Black outlines everywhere so
// that every edge blends towards black, the base of each ramp; 255 is the key.
#include <cmath>

#include "pictures.h"

namespace {

const double OL = 2.4; // outline width at full size; still one pixel at half size

void grad(cairo_t *cr, double x0, double y0, double x1, double y1, int r, double k0, double k1) {
    cairo_pattern_t *g = cairo_pattern_create_linear(x0, y0, x1, y1);
    double d[8][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 0.5, 0}};
    cairo_pattern_add_color_stop_rgb(g, 0, d[r][0] * 16 * k0 / 255, d[r][1] * 16 * k0 / 255, d[r][2] * 16 * k0 / 255);
    cairo_pattern_add_color_stop_rgb(g, 1, d[r][0] * 16 * k1 / 255, d[r][1] * 16 * k1 / 255, d[r][2] * 16 * k1 / 255);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
}

// Fill the current path with shade k of ramp r, shaded darker on the right, outlined.
void cel(cairo_t *cr, int r, double k, double x0, double x1, double lw = OL) {
    grad(cr, x0, 0, x1, 0, r, k, k * 0.72);
    fill_outline(cr, lw);
}

// White fur: fluffy band along a rounded rectangle.
void fur(cairo_t *cr, double x, double y, double w, double h, double lw = OL) {
    rrect(cr, x, y, w, h, h / 2);
    grad(cr, 0, y, 0, y + h, ramp_gray, 15, 11);
    fill_outline(cr, lw);
}

// ---- Santa ------------------------------------------------------------------------------

void santa(cairo_t *cr, double oy, bool shout) {
    cairo_save(cr);
    cairo_translate(cr, 0, oy);
    const double cx = 52;
    // Boots.
    for (int side = -1; side <= 1; side += 2) {
        double bx = cx + side * 15;
        cairo_move_to(cr, bx - 10, 148);
        cairo_line_to(cr, bx + 10, 148);
        cairo_line_to(cr, bx + 10 + (side > 0 ? 6 : 0), 158);
        cairo_curve_to(cr, bx + 12 + (side > 0 ? 6 : 0), 164, bx + 6, 165, bx, 165);
        cairo_line_to(cr, bx - 6, 165);
        cairo_curve_to(cr, bx - 14 - (side < 0 ? 6 : 0), 165, bx - 14 - (side < 0 ? 6 : 0), 158, bx - 10, 154);
        cairo_close_path(cr);
        cel(cr, ramp_gray, 4, bx - 14, bx + 14);
        cairo_move_to(cr, bx - 6 + side * 2, 156);
        cairo_line_to(cr, bx + 2 + side * 4, 156);
        ramp(cr, ramp_gray, 9);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    // Trousers.
    for (int side = -1; side <= 1; side += 2) {
        double lx = cx + side * 14;
        rrect(cr, lx - 10, 132, 20, 20, 4);
        cel(cr, ramp_red, 12, lx - 10, lx + 10);
    }
    // Arms behind the body when standing; the raised one comes later.
    auto arm = [&](int side, bool raised) {
        if (!raised) {
            double sx = cx + side * 30;
            cairo_move_to(cr, sx - 8 * side, 78);
            cairo_curve_to(cr, sx + side * 12, 84, sx + side * 18, 104, sx + side * 16, 118);
            cairo_line_to(cr, sx + side * 2, 120);
            cairo_curve_to(cr, sx + side * 2, 106, sx - side * 2, 96, sx - side * 10, 92);
            cairo_close_path(cr);
            cel(cr, ramp_red, 14, sx - 12, sx + 18);
            // Cuff and mitten.
            cairo_save(cr);
            cairo_translate(cr, sx + side * 9, 119);
            cairo_rotate(cr, side * 0.12);
            fur(cr, -10, -4, 20, 9);
            ellipse(cr, 0, 11, 8, 7.5);
            cel(cr, ramp_orange, 5, -8, 8);
            ellipse(cr, -side * 7, 8, 3.5, 4.5);
            cel(cr, ramp_orange, 5, -3, 3, 1.8);
            cairo_restore(cr);
        } else {
            // Waving arm, raised beside the head.
            double sx = cx + side * 28;
            cairo_move_to(cr, sx - side * 6, 80);
            cairo_curve_to(cr, sx + side * 16, 78, sx + side * 22, 60, sx + side * 20, 40);
            cairo_line_to(cr, sx + side * 6, 40);
            cairo_curve_to(cr, sx + side * 8, 56, sx + side * 2, 66, sx - side * 8, 94);
            cairo_close_path(cr);
            cel(cr, ramp_red, 14, sx - 10, sx + 22);
            cairo_save(cr);
            cairo_translate(cr, sx + side * 13, 38);
            cairo_rotate(cr, side * -0.15);
            fur(cr, -10, -4, 20, 9);
            ellipse(cr, 0, -13, 8, 9);
            cel(cr, ramp_orange, 5, -8, 8);
            ellipse(cr, side * 8, -8, 3.5, 4.5);
            cel(cr, ramp_orange, 5, -3, 3, 1.8);
            cairo_restore(cr);
        }
    };
    // Coat: round belly.
    cairo_move_to(cr, cx - 28, 74);
    cairo_curve_to(cr, cx - 44, 84, cx - 48, 116, cx - 40, 138);
    cairo_curve_to(cr, cx - 20, 146, cx + 20, 146, cx + 40, 138);
    cairo_curve_to(cr, cx + 48, 116, cx + 44, 84, cx + 28, 74);
    cairo_close_path(cr);
    cel(cr, ramp_red, 15, cx - 40, cx + 46);
    // Belly highlight.
    ellipse(cr, cx - 18, 100, 8, 14);
    ramp(cr, ramp_red, 15);
    cairo_fill(cr);
    // Hem fur following the coat's bottom.
    cairo_move_to(cr, cx - 42, 130);
    cairo_curve_to(cr, cx - 20, 138, cx + 20, 138, cx + 42, 130);
    cairo_line_to(cr, cx + 41, 140);
    cairo_curve_to(cr, cx + 20, 149, cx - 20, 149, cx - 41, 140);
    cairo_close_path(cr);
    grad(cr, 0, 130, 0, 149, ramp_gray, 15, 11);
    fill_outline(cr, OL);
    // Front fur strip.
    cairo_rectangle(cr, cx - 6, 84, 12, 50);
    grad(cr, cx - 6, 0, cx + 6, 0, ramp_gray, 15, 12);
    fill_outline(cr, OL);
    // Belt and buckle.
    cairo_move_to(cr, cx - 46, 106);
    cairo_curve_to(cr, cx - 20, 112, cx + 20, 112, cx + 46, 106);
    cairo_line_to(cr, cx + 46, 118);
    cairo_curve_to(cr, cx + 20, 124, cx - 20, 124, cx - 46, 118);
    cairo_close_path(cr);
    ramp(cr, ramp_gray, 2);
    fill_outline(cr, OL);
    rrect(cr, cx - 11, 105, 22, 18, 3);
    grad(cr, 0, 105, 0, 123, ramp_yellow, 15, 10);
    fill_outline(cr, OL);
    rrect(cr, cx - 5, 110, 10, 8, 1.5);
    ramp(cr, ramp_gray, 2);
    fill_outline(cr, 1.6);
    // Arms.
    arm(-1, shout);
    arm(1, false);
    // Face.
    ellipse(cr, cx, 56, 19, 18);
    grad(cr, cx + 4, 0, cx + 19, 0, ramp_orange, 15, 13);
    fill_outline(cr, OL);
    // Beard.
    std::vector<Pt> beard{{cx - 22, 52}, {cx - 26, 70}, {cx - 20, 88}, {cx - 10, 100}, {cx, 106},
                          {cx + 10, 100}, {cx + 20, 88}, {cx + 26, 70}, {cx + 22, 52}, {cx + 12, 66},
                          {cx, 70},       {cx - 12, 66}};
    smooth(cr, beard);
    grad(cr, cx - 24, 0, cx + 24, 0, ramp_gray, 15, 11);
    fill_outline(cr, OL);
    // Curls in the beard.
    for (auto c : std::vector<Pt>{{cx - 14, 82}, {cx + 12, 84}, {cx - 2, 94}, {cx - 18, 70}, {cx + 18, 72}}) {
        cairo_arc(cr, c.x, c.y, 4, 0.2, 2.6);
        ramp(cr, ramp_gray, 10);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    }
    if (shout) {
        // Wide open mouth.
        ellipse(cr, cx, 74, 9, 8);
        ramp(cr, ramp_red, 4);
        fill_outline(cr, OL);
        ellipse(cr, cx, 78, 5, 3);
        ramp(cr, ramp_red, 12);
        cairo_fill(cr);
    }
    // Moustache.
    for (int side = -1; side <= 1; side += 2) {
        cairo_move_to(cr, cx, 64);
        cairo_curve_to(cr, cx + side * 8, 60, cx + side * 18, 62, cx + side * 20, 70);
        cairo_curve_to(cr, cx + side * 14, 69, cx + side * 8, 72, cx, 68);
        cairo_close_path(cr);
        grad(cr, 0, 60, 0, 72, ramp_gray, 15, 12);
        fill_outline(cr, 2);
    }
    // Nose and cheeks.
    ellipse(cr, cx, 60, 5.5, 5);
    grad(cr, cx - 5, 0, cx + 5, 0, ramp_red, 15, 11);
    fill_outline(cr, 2);
    for (int side = -1; side <= 1; side += 2) {
        ellipse(cr, cx + side * 13, 60, 4.5, 3.5);
        ramp(cr, ramp_red, 13);
        cairo_fill(cr);
    }
    // Eyes and brows.
    for (int side = -1; side <= 1; side += 2) {
        double ex = cx + side * 8;
        if (shout) {
            cairo_move_to(cr, ex - 4, 55);
            cairo_curve_to(cr, ex - 2, 51, ex + 2, 51, ex + 4, 55);
            black(cr);
            cairo_set_line_width(cr, 2.2);
            cairo_stroke(cr);
        } else {
            cairo_rectangle(cr, ex - 2, 51, 4, 5);
            black(cr);
            cairo_fill(cr);
            cairo_rectangle(cr, ex - 1, 51, 1.5, 1.5);
            ramp(cr, ramp_gray, 15);
            cairo_fill(cr);
        }
        cairo_move_to(cr, ex - 6, 48 - (shout ? 3 : 0));
        cairo_curve_to(cr, ex - 2, 44 - (shout ? 3 : 0), ex + 3, 44 - (shout ? 3 : 0), ex + 6, 47 - (shout ? 3 : 0));
        ramp(cr, ramp_gray, 15);
        cairo_set_line_width(cr, 3.5);
        cairo_stroke_preserve(cr);
    }
    // Hat flopping over to the right, then the fur brim.
    cairo_move_to(cr, cx - 24, 40);
    cairo_curve_to(cr, cx - 26, 16, cx - 8, 2, cx + 14, 4);
    cairo_curve_to(cr, cx + 30, 6, cx + 38, 16, cx + 38, 30);
    cairo_curve_to(cr, cx + 30, 22, cx + 24, 20, cx + 20, 22);
    cairo_curve_to(cr, cx + 22, 28, cx + 24, 34, cx + 24, 40);
    cairo_close_path(cr);
    cel(cr, ramp_red, 15, cx - 24, cx + 38);
    cairo_move_to(cr, cx - 14, 30);
    cairo_curve_to(cr, cx - 14, 18, cx - 4, 10, cx + 8, 9);
    ramp(cr, ramp_red, 15);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_arc(cr, cx + 38, 32, 8, 0, 2 * M_PI);
    grad(cr, cx + 30, 26, cx + 46, 40, ramp_gray, 15, 11);
    fill_outline(cr, OL);
    fur(cr, cx - 28, 34, 56, 13);
    if (shout) arm(-1, true);
    cairo_restore(cr);
}

// Jagged shout bubble with its tail towards Santa's mouth.
void shout_bubble(cairo_t *cr) {
    const double cx = 168, cy = 52, rx = 62, ry = 46;
    std::vector<Pt> pts;
    int n = 18;
    for (int k = 0; k < n; ++k) {
        double a = k * 2 * M_PI / n;
        double r = (k & 1) ? 0.86 : 1.0;
        pts.push_back({cx + rx * r * std::cos(a), cy + ry * r * std::sin(a)});
    }
    // Tail: replace the points near the lower left with a spike to the mouth.
    std::vector<Pt> path;
    for (int k = 0; k < n; ++k) {
        path.push_back(pts[size_t(k)]);
        if (k == 7) path.push_back({70, 106});
    }
    poly(cr, path);
    black(cr);
    cairo_set_line_width(cr, 7);
    cairo_stroke_preserve(cr);
    grad(cr, 0, 6, 0, 100, ramp_gray, 15, 13);
    cairo_fill(cr);
    auto line = [&](const std::string &s, double x, double base, double size) {
        text_path(cr, face_sans_bold, size, x, base, s, 0.5, 1);
        black(cr);
        cairo_set_line_width(cr, 4);
        cairo_stroke_preserve(cr);
        grad(cr, 0, base - size * 0.72, 0, base, ramp_red, 15, 11);
        cairo_fill(cr);
    };
    line("HO HO", cx, cy - 4, 30);
    line("HO!", cx + 4, cy + 28, 30);
}

} // namespace

void draw_santa(cairo_t *cr, double oy, bool shout) { santa(cr, oy, shout); }

namespace {

Picture santa_standing() {
    return colour_picture(14, "santa_standing", 104, 166, Pal::module, [](cairo_t *cr) { santa(cr, 0, false); });
}

Picture santa_shouting() {
    return colour_picture(15, "santa_shouting", 234, 198, Pal::module, [](cairo_t *cr) {
        shout_bubble(cr);
        santa(cr, 32, true);
    });
}

// ---- elves -----------------------------------------------------------------------------

enum Pose { pose_stand, pose_stride, pose_arms_up };

const double EL = 2.0; // elf outline

// Limb as a thick outlined stroke from a to b.
void limb(cairo_t *cr, Pt a, Pt b, double w, int r, double k) {
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    black(cr);
    cairo_set_line_width(cr, w + 2 * EL);
    cairo_stroke(cr);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    ramp(cr, r, k);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
}

// Striped stocking: white stroke with red bands every four rows.
void stocking(cairo_t *cr, Pt a, Pt b, double w) {
    limb(cr, a, b, w, ramp_gray, 15);
    cairo_push_group(cr);
    for (int y = 0; y < 64; y += 4) cairo_rectangle(cr, 0, y, 40, 2);
    ramp(cr, ramp_red, 14);
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
}

void shoe(cairo_t *cr, Pt heel, double toe_dx) {
    // Pointed shoe with the toe curled up, toe towards negative x.
    double x = heel.x, y = heel.y;
    cairo_move_to(cr, x + 3, y - 4);
    cairo_line_to(cr, x + 3, y + 1.5);
    cairo_curve_to(cr, x + 3, y + 3, x - 2, y + 3, x - 5, y + 3);
    cairo_curve_to(cr, x + toe_dx, y + 3, x + toe_dx - 2, y + 1, x + toe_dx - 1, y - 3);
    cairo_curve_to(cr, x + toe_dx + 2, y - 1, x - 2, y - 4, x - 2, y - 4);
    cairo_close_path(cr);
    grad(cr, 0, y - 4, 0, y + 3, ramp_orange, 9, 6);
    fill_outline(cr, EL);
}

void hand(cairo_t *cr, Pt p) {
    cairo_arc(cr, p.x, p.y, 2.8, 0, 2 * M_PI);
    ramp(cr, ramp_orange, 15);
    fill_outline(cr, 1.6);
}

// Tunic with a jagged hem, belt, buckle and collar, from the collar line `top`; the hem is
// `half` wide each side, its teeth `step` apart. The whole elf and the burst torso share it.
void elf_tunic(cairo_t *cr, double cx, double top, double half, double step) {
    std::vector<Pt> tunic{{cx - 6, top}, {cx + 6, top}, {cx + half, top + 15}};
    for (int k = 0; k <= 6; ++k) tunic.push_back({cx + half - step * k, (k & 1) ? top + 15 : top + 19});
    tunic.push_back({cx - half, top + 15});
    poly(cr, tunic);
    grad(cr, cx - 8, 0, cx + 9, 0, ramp_green, 14, 10);
    fill_outline(cr, EL);
    cairo_rectangle(cr, cx - (half - 1), top + 8, 2 * (half - 1), 3.5);
    ramp(cr, ramp_gray, 1);
    cairo_fill(cr);
    cairo_rectangle(cr, cx - 2.5, top + 7, 5, 5.5);
    ramp(cr, ramp_yellow, 15);
    fill_outline(cr, 1.4);
    poly(cr, {{cx - 8, top - 1}, {cx + 8, top - 1}, {cx + 6, top + 3}, {cx + 3, top + 1}, {cx, top + 4},
              {cx - 3, top + 1}, {cx - 6, top + 3}});
    ramp(cr, ramp_yellow, 14);
    fill_outline(cr, 1.6);
}

// Ear at the back, head, nose to the front.
void elf_face(cairo_t *cr, double x) {
    poly(cr, {{x + 4, 18}, {x + 12, 13}, {x + 6, 25}});
    ramp(cr, ramp_orange, 14);
    fill_outline(cr, 1.6);
    ellipse(cr, x, 22, 7.5, 7);
    grad(cr, x - 6, 0, x + 8, 0, ramp_orange, 15, 14);
    fill_outline(cr, EL);
    ellipse(cr, x - 7, 24, 2.5, 2);
    ramp(cr, ramp_orange, 15);
    fill_outline(cr, 1.4);
}

// Hat: the cone flopping back with a bell at its tip, then the brim.
void elf_hat(cairo_t *cr, double x) {
    cairo_move_to(cr, x - 7, 16);
    cairo_curve_to(cr, x - 7, 6, x - 2, 1, x + 4, 1.5);
    cairo_curve_to(cr, x + 9, 2, x + 12, 6, x + 12.5, 9);
    cairo_curve_to(cr, x + 9, 7, x + 7, 8, x + 7, 10);
    cairo_line_to(cr, x + 7, 16);
    cairo_close_path(cr);
    grad(cr, x - 7, 0, x + 12, 0, ramp_red, 15, 11);
    fill_outline(cr, EL);
    cairo_arc(cr, x + 12, 10.5, 2.8, 0, 2 * M_PI);
    ramp(cr, ramp_yellow, 15);
    fill_outline(cr, 1.6);
    rrect(cr, x - 9, 13.5, 18, 5, 2.5);
    grad(cr, 0, 13.5, 0, 18.5, ramp_gray, 15, 12);
    fill_outline(cr, EL);
}

void elf(cairo_t *cr, Pose pose, double cx) {
    const double ground = 61.5;
    // Joints.
    Pt hip_l{cx - 3, 46}, hip_r{cx + 3, 46};
    Pt foot_l{}, foot_r{}, sh_l{cx - 5, 31}, sh_r{cx + 5, 31}, hand_f{}, hand_b{};
    switch (pose) {
    case pose_stand:
        foot_l = {cx - 4, 56}, foot_r = {cx + 4, 56};
        hand_f = {cx - 8, 42}, hand_b = {cx + 8, 42};
        break;
    case pose_stride:
        foot_l = {cx - 10, 56}, foot_r = {cx + 9, 56};
        hand_f = {cx - 12, 38}, hand_b = {cx + 11, 40};
        break;
    case pose_arms_up:
        foot_l = {cx - 3, 57}, foot_r = {cx + 3, 57};
        hand_f = {cx - 13, 14}, hand_b = {cx + 13, 15};
        sh_l = {cx - 6, 31}, sh_r = {cx + 6, 31};
        break;
    }
    // Back arm and back leg first.
    stocking(cr, hip_r, foot_r, 4.5);
    const double toe = pose == pose_arms_up ? -4 : pose == pose_stand ? -7 : -8;
    shoe(cr, {foot_r.x + 1, ground - 3}, toe);
    limb(cr, sh_r, hand_b, 4.5, ramp_green, 9);
    hand(cr, hand_b);
    stocking(cr, hip_l, foot_l, 4.5);
    shoe(cr, {foot_l.x + 1, ground - 3}, toe);
    elf_tunic(cr, cx, 29, 9, 3);
    // Front arm.
    limb(cr, sh_l, hand_f, 4.5, ramp_green, 12);
    hand(cr, hand_f);
    elf_face(cr, cx);
    // Eyes, three-quarter view.
    cairo_rectangle(cr, cx - 5, 20.5, 2, 3);
    cairo_rectangle(cr, cx + 0, 20.5, 2, 3);
    black(cr);
    cairo_fill(cr);
    ellipse(cr, cx + 4, 24.5, 1.6, 1.2);
    ramp(cr, ramp_red, 13);
    cairo_fill(cr);
    if (pose == pose_arms_up) {
        ellipse(cr, cx - 2.5, 27, 1.8, 1.8);
        ramp(cr, ramp_red, 3);
        fill_outline(cr, 1.2);
    } else {
        cairo_move_to(cr, cx - 5, 26.5);
        cairo_curve_to(cr, cx - 4, 28.5, cx - 1, 28.5, cx + 0.5, 26.5);
        black(cr);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }
    elf_hat(cr, cx);
    if (pose == pose_arms_up) {
        hand(cr, hand_f);
        hand(cr, hand_b);
    }
}

// The walk cycle draws the standing picture 3 units ahead of the striding one when facing
// left and 3 units behind when facing right; the body sits off-centre in each picture so
// that it stays put from one picture to the next.
Picture elf_picture(int index, const std::string &name, Pose pose, double cx) {
    int w = pose == pose_stand ? 30 : 36;
    return colour_picture(index, name, w, 62, Pal::module, [=](cairo_t *cr) { elf(cr, pose, cx); });
}

// ---- pieces of a burst elf -------------------------------------------------------------

void elf_head(cairo_t *cr, double cx, double cy, double ang) {
    // Head with hat, knocked silly: crossed eyes.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, ang);
    cairo_scale(cr, 0.88, 0.88);
    cairo_translate(cr, -17, -15); // elf coordinates, centre of head and hat at (17, 15)
    const double x = 15;
    elf_face(cr, x);
    for (double ex : {x - 4.0, x + 1.0}) {
        cairo_move_to(cr, ex - 1.6, 20.4);
        cairo_line_to(cr, ex + 1.6, 23.6);
        cairo_move_to(cr, ex + 1.6, 20.4);
        cairo_line_to(cr, ex - 1.6, 23.6);
    }
    black(cr);
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
    ellipse(cr, x - 2.5, 27, 1.8, 1.6);
    ramp(cr, ramp_red, 3);
    fill_outline(cr, 1.2);
    elf_hat(cr, x);
    cairo_restore(cr);
}

void piece(cairo_t *cr, int i) {
    switch (i) {
    case 0: // head and hat, 32 x 30
        elf_head(cr, 16, 14, -1.5);
        break;
    case 1: { // torso with one leg, 20 x 36
        const double cx = 10;
        stocking(cr, {cx + 2, 20}, {cx + 3, 28}, 4.5);
        shoe(cr, {cx + 4, 32}, -8);
        elf_tunic(cr, cx, 3, 8.5, 2.83);
        break;
    }
    case 2: // arm with hand, 18 x 18
        limb(cr, {13, 4}, {5.5, 11.5}, 4.5, ramp_green, 12);
        cairo_arc(cr, 13.5, 4.5, 3, 0, 2 * M_PI);
        ramp(cr, ramp_yellow, 14);
        fill_outline(cr, 1.4);
        cairo_arc(cr, 4.5, 13, 3.2, 0, 2 * M_PI);
        ramp(cr, ramp_orange, 15);
        fill_outline(cr, 1.6);
        break;
    case 3: // shoe with a bit of stocking, 20 x 20
        stocking(cr, {12, 3}, {12, 10}, 4.5);
        shoe(cr, {13, 15}, -9);
        break;
    default: // striped leg, 18 x 22
        stocking(cr, {12, 4}, {6, 17}, 4.5);
        poly(cr, {{7.5, 2}, {16.5, 2}, {16, 6}, {13, 4.5}, {10, 6.5}});
        ramp(cr, ramp_green, 12);
        fill_outline(cr, 1.6);
        break;
    }
}

const int piece_w[5] = {32, 20, 18, 20, 18}, piece_h[5] = {30, 36, 18, 20, 22};
const char *const piece_name[5] = {"head", "torso", "arm", "shoe", "leg"};

} // namespace

std::vector<Picture> make_piece_pictures() {
    std::vector<Picture> v;
    for (int i = 0; i < 5; ++i)
        v.push_back(colour_picture(22 + i, std::string("piece_") + piece_name[i], piece_w[i], piece_h[i], Pal::module,
                                   [=](cairo_t *cr) { piece(cr, i); }));
    for (int i = 0; i < 5; ++i) v.push_back(mirrored(v[size_t(i)], 27 + i, std::string("piece_") + piece_name[i] + "_mirrored"));
    return v;
}

std::vector<Picture> make_sprite_pictures() {
    std::vector<Picture> v;
    v.push_back(santa_standing());
    v.push_back(santa_shouting());
    v.push_back(elf_picture(16, "elf_left_standing", pose_stand, 12));
    v.push_back(elf_picture(17, "elf_left_striding", pose_stride, 20));
    v.push_back(elf_picture(18, "elf_left_arms_up", pose_arms_up, 18));
    v.push_back(mirrored(v[2], 19, "elf_right_standing"));
    v.push_back(mirrored(v[3], 20, "elf_right_striding"));
    v.push_back(mirrored(v[4], 21, "elf_right_arms_up"));
    for (Picture &p : make_piece_pictures()) v.push_back(std::move(p));
    return v;
}
