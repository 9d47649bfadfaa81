// The comics layers' program: the "VDecl/PTC" position through the matrix whose rows are c12 to c15; the texture
// coordinate and the packed colour pass through.
vs_2_0
dcl_position v0
dcl_texcoord v1
dcl_color v2
dp4 oPos.x, v0, c12
dp4 oPos.y, v0, c13
dp4 oPos.z, v0, c14
dp4 oPos.w, v0, c15
mov oT0.xy, v1
mov oD0, v2
