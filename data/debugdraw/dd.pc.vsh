// The debug-draw line and rectangle program: the position (x, y, z, 1) through the matrix whose rows are c12 to
// c15 (the view-projection or the screen matrix); the colour passed on.
vs_2_0
dcl_position v0
dcl_color v1
dp4 oPos.x, v0, c12
dp4 oPos.y, v0, c13
dp4 oPos.z, v0, c14
dp4 oPos.w, v0, c15
mov oD0, v1
