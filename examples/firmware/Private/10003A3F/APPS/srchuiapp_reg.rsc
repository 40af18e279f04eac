VESTRANE SAMPLE FIRMWARE FILE
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3f\apps\srchuiapp_reg.rsc
\private\10003a3