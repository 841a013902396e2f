// Addresses of the product's own sites (settings of this build).
export const PRODUCT_SITE = "https://brambleway.org";
export const CODE_SITE = "https://github.com/brambleway";
