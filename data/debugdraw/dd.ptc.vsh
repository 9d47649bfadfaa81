// The debug-draw text program: the position (x, y, z, 1) through the matrix whose rows are c12 to c15; the colour
// and the texture coordinate passed on.
vs_2_0
dcl_position v0
dcl_texcoord v1
dcl_color v2
dp4 oPos.x, v0, c12
dp4 oPos.y, v0, c13
dp4 oPos.z, v0, c14
dp4 oPos.w, v0, c15
mov oD0, v2
mov oT0.xy, v1
