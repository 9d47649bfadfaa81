// The default vertex program: a position transformed by the 4x4 matrix in c3 to c6, and a colour.
vs_1_1
dcl_position v0
dcl_color v1
m4x4 r9, v0, c3
mov oPos, r9
mov oD0, v1
