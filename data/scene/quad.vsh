// The textured quad: the position transformed by the 4x4 matrix in c0 to c3 (pixels to clip space), the
// texture coordinate passed on.
vs_1_1
dcl_position v0
dcl_texcoord v1
m4x4 oPos, v0, c0
mov oT0, v1
