// "VProg/copy.vcolor": the position taken as clip space (x, y, z, 1) and the colour passed on; the screen fade
// draws its full-screen quad with it.
vs_2_0
def c0, 0, 0, 0, 1
dcl_position v0
dcl_color v1
mov oPos.xyz, v0
mov oPos.w, c0.w
mov oD0, v1
